// The capture contract's screen on Windows: the desktop, with borderless
// top-level windows that the test puts up and takes down.
#include "Screen_Test.h"

#include <vector>

#include "Test_Window.h"

namespace {

// The block every successful capture gives, whatever rectangle was asked for.
constexpr int BLOCK_W = 1920;
constexpr int BLOCK_H = 320;

COLORREF colour_ref(uint32_t rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace

struct Screen_Test::Windows {
    std::vector<std::unique_ptr<Test_Window>> shown;
};

Screen_Test::Screen_Test() = default;
Screen_Test::~Screen_Test() = default;

void Screen_Test::SetUp() {
    windows = std::make_unique<Windows>();
}

void Screen_Test::paint(int x, int y, int w, int h, uint32_t rgb) {
    windows->shown.push_back(std::make_unique<Test_Window>(L"Painted qor", RECT{x, y, x + w, y + h}, colour_ref(rgb)));
    ASSERT_NE(windows->shown.back()->handle(), nullptr);
}

void Screen_Test::settle() {
    Test_Window::pump(100);
}

void Screen_Test::block_size(int, int, int* block_w, int* block_h) {
    *block_w = BLOCK_W;
    *block_h = BLOCK_H;
}
