// Copying a rectangle of the desktop, stretched to 1920 x 320.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "Test_Window.h"
#include "platform/Util.h"

namespace {

constexpr int OUT_W = 1920;
constexpr int OUT_H = 320;
// Window contents reach the screen asynchronously under some systems: the
// capture is repeated until it shows the window, at most this often.
constexpr int ATTEMPTS = 50;

struct Free_Block {
    void operator()(uint8_t* p) const { std::free(p); }
};
using Block = std::unique_ptr<uint8_t, Free_Block>;

struct Capture {
    Block pixels;
    int w;
    int h;
};

Capture capture(int x, int y, int w, int h) {
    Capture c{nullptr, w, h};
    c.pixels.reset(Util::capture_screen(x, y, &c.w, &c.h));
    return c;
}

// Blue, green and red of a pixel as a COLORREF (0x00BBGGRR).
COLORREF colour_at(const Capture& c, int col, int row) {
    const uint8_t* p = c.pixels.get() + (size_t(row) * c.w + col) * 4;
    return RGB(p[2], p[1], p[0]);
}

bool all_pixels(const Capture& c, COLORREF colour) {
    for (int row = 0; row < c.h; ++row) {
        for (int col = 0; col < c.w; ++col) {
            if (colour_at(c, col, row) != colour) return false;
        }
    }
    return true;
}

// Captures until the block's pixel at (w / divisor, h / divisor) shows the colour.
Capture capture_showing(int x, int y, int w, int h, COLORREF colour, int divisor = 2) {
    Capture c = capture(x, y, w, h);
    for (int i = 1; i < ATTEMPTS && !(c.pixels && colour_at(c, c.w / divisor, c.h / divisor) == colour); ++i) {
        Test_Window::pump(100);
        c = capture(x, y, w, h);
    }
    return c;
}

TEST(WinCaptureTest, PaintedWindowFillsTheWholeBlock) {
    const COLORREF colour = RGB(0x12, 0x34, 0x56);
    Test_Window window(L"Painted qor", RECT{100, 100, 292, 132}, colour);
    ASSERT_NE(window.handle(), nullptr);
    Capture c = capture_showing(100, 100, 192, 32, colour);
    ASSERT_TRUE(c.pixels);
    EXPECT_EQ(c.w, OUT_W);
    EXPECT_EQ(c.h, OUT_H);
    EXPECT_TRUE(all_pixels(c, colour));
}

// Two windows, one above the other: the block's first rows are the upper one.
TEST(WinCaptureTest, RowsComeFromTheTopDown) {
    const COLORREF upper = RGB(0xFF, 0x00, 0x00);
    const COLORREF lower = RGB(0x00, 0x00, 0xFF);
    Test_Window top(L"Upper qor", RECT{100, 100, 292, 116}, upper);
    Test_Window bottom(L"Lower qor", RECT{100, 116, 292, 132}, lower);
    ASSERT_TRUE(top.handle() && bottom.handle());
    Capture c = capture_showing(100, 100, 192, 32, lower);  // the middle row is the lower window's first
    ASSERT_TRUE(c.pixels);
    for (int row = 0; row < OUT_H; ++row) {
        ASSERT_EQ(colour_at(c, OUT_W / 2, row), row < OUT_H / 2 ? upper : lower) << "row " << row;
    }
}

TEST(WinCaptureTest, AnySuccessfulCaptureIs1920By320) {
    const int sizes[][2] = {{960, 160}, {16, 16}, {1280, 1024}};
    for (const auto& s : sizes) {
        Capture c = capture(0, 0, s[0], s[1]);
        ASSERT_TRUE(c.pixels) << s[0] << "x" << s[1];
        EXPECT_EQ(c.w, OUT_W);
        EXPECT_EQ(c.h, OUT_H);
    }
}

// The rectangle is stretched as asked, also where it lies off the desktop:
// a window in the bottom-right corner, asked for with as much again beyond
// both edges, can only show in the block's top-left quarter. Which pixels
// GDI gives for a source partly off the screen is its own matter (Windows
// copies the part on the screen, wine copies nothing), so the quarter holds
// the window or black; never is the visible part stretched over the block.
TEST(WinCaptureTest, PartlyOffTheDesktopKeepsItsPlaceInTheBlock) {
    const COLORREF colour = RGB(0xC0, 0xFF, 0xEE);
    const COLORREF black = RGB(0, 0, 0);
    RECT desktop;
    GetClientRect(GetDesktopWindow(), &desktop);
    RECT at{desktop.right - 96, desktop.bottom - 16, desktop.right, desktop.bottom};
    Test_Window window(L"Corner qor", at, colour);
    ASSERT_NE(window.handle(), nullptr);
    ASSERT_TRUE(capture_showing(at.left, at.top, 96, 16, colour).pixels) << "the window is on the screen";
    Capture c = capture(at.left, at.top, 2 * 96, 2 * 16);
    ASSERT_TRUE(c.pixels);
    ASSERT_EQ(c.w, OUT_W);
    ASSERT_EQ(c.h, OUT_H);
    const COLORREF quarter = colour_at(c, 0, 0);
    EXPECT_TRUE(quarter == colour || quarter == black) << std::hex << quarter;
    for (int row = 0; row < OUT_H; ++row) {
        for (int col = 0; col < OUT_W; ++col) {
            const bool on_screen = col < OUT_W / 2 && row < OUT_H / 2;
            ASSERT_EQ(colour_at(c, col, row), on_screen ? quarter : black) << col << "," << row;
        }
    }
}

// A block kept from one capture to the next is filled again, and shows the
// desktop of its own time, wholly.
TEST(WinCaptureTest, AKeptBlockIsFilledAgain) {
    const COLORREF colours[] = {RGB(0x20, 0x40, 0x60), RGB(0x60, 0x40, 0x20)};
    const size_t capacity = size_t(OUT_W) * OUT_H * 4;
    Capture kept = capture(0, 0, 192, 32);
    ASSERT_TRUE(kept.pixels);
    for (COLORREF colour : colours) {
        Test_Window window(L"Kept qor", RECT{100, 100, 292, 132}, colour);
        ASSERT_NE(window.handle(), nullptr);
        bool shown = false;
        for (int i = 0; i < ATTEMPTS && !shown; ++i) {
            uint8_t* block = kept.pixels.release();
            kept.w = 192;
            kept.h = 32;
            kept.pixels.reset(Util::capture_screen(100, 100, &kept.w, &kept.h, block, capacity));
            ASSERT_EQ(kept.pixels.get(), block);
            shown = colour_at(kept, OUT_W / 2, OUT_H / 2) == colour;
            if (!shown) Test_Window::pump(100);
        }
        EXPECT_TRUE(all_pixels(kept, colour));
    }
}

TEST(WinCaptureTest, ZeroSizeGivesNullAndKeepsTheSizes) {
    const int sizes[][2] = {{0, 160}, {960, 0}, {0, 0}};
    for (const auto& s : sizes) {
        Capture c = capture(0, 0, s[0], s[1]);
        EXPECT_FALSE(c.pixels) << s[0] << "x" << s[1];
        EXPECT_EQ(c.w, s[0]);
        EXPECT_EQ(c.h, s[1]);
    }
    int w = 960;
    EXPECT_EQ(Util::capture_screen(0, 0, &w, nullptr), nullptr);
    EXPECT_EQ(w, 960);
}

// Nothing of the rectangle on the desktop: GDI copies nothing, and the
// block is all black.
TEST(WinCaptureTest, OffTheDesktopGivesABlackBlock) {
    struct Case {
        const char* what;
        int x, y, w, h;
    };
    const Case cases[] = {
        {"right of the desktop", 5000, 0, 960, 160},
        {"below the desktop", 0, 5000, 960, 160},
        {"left of the desktop", -2000, 0, 960, 160},
        {"sizes that overflow an int when added", 2147483647, 2147483647, 2147483647, 2147483647},
    };
    for (const Case& k : cases) {
        Capture c = capture(k.x, k.y, k.w, k.h);
        ASSERT_TRUE(c.pixels) << k.what;
        EXPECT_EQ(c.w, OUT_W) << k.what;
        EXPECT_EQ(c.h, OUT_H) << k.what;
        EXPECT_TRUE(all_pixels(c, RGB(0, 0, 0))) << k.what;
    }
}

}  // namespace
