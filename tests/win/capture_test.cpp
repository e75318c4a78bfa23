// Copying a rectangle of the desktop, stretched to 1920 x 320: what Windows
// does beyond the contract both platforms keep
// (tests/platform_contract/capture_contract_test.cpp).
#include "Screen_Test.h"

#include <ios>

#include "Test_Window.h"

namespace {

constexpr int OUT_W = 1920;
constexpr int OUT_H = 320;
constexpr uint32_t BLACK = 0x000000;

class WinCaptureTest : public Screen_Test {};

// The rectangle is stretched as asked, also where it lies off the desktop:
// a window in the bottom-right corner, asked for with as much again beyond
// both edges, can only show in the block's top-left quarter. Which pixels
// GDI gives for a source partly off the screen is its own matter (Windows
// copies the part on the screen, wine copies nothing), so the quarter holds
// the window or black; never is the visible part stretched over the block.
TEST_F(WinCaptureTest, PartlyOffTheDesktopKeepsItsPlaceInTheBlock) {
    constexpr uint32_t COLOUR = 0xC0FFEE;
    RECT desktop;
    GetClientRect(GetDesktopWindow(), &desktop);
    const int x = desktop.right - 96, y = desktop.bottom - 16;
    paint(x, y, 96, 16, COLOUR);
    ASSERT_TRUE(capture_showing(x, y, 96, 16, COLOUR).pixels) << "the window is on the screen";
    Captured c = capture(x, y, 2 * 96, 2 * 16);
    ASSERT_TRUE(c.pixels);
    ASSERT_EQ(c.w, OUT_W);
    ASSERT_EQ(c.h, OUT_H);
    const uint32_t quarter = c.rgb_at(0, 0);
    EXPECT_TRUE(quarter == COLOUR || quarter == BLACK) << std::hex << quarter;
    for (int row = 0; row < OUT_H; ++row) {
        for (int col = 0; col < OUT_W; ++col) {
            const bool on_screen = col < OUT_W / 2 && row < OUT_H / 2;
            ASSERT_EQ(c.rgb_at(col, row), on_screen ? quarter : BLACK) << col << "," << row;
        }
    }
}

// Nothing of the rectangle on the desktop: GDI copies nothing, and the
// block is all black.
TEST_F(WinCaptureTest, OffTheDesktopGivesABlackBlock) {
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
        Captured c = capture(k.x, k.y, k.w, k.h);
        ASSERT_TRUE(c.pixels) << k.what;
        EXPECT_EQ(c.w, OUT_W) << k.what;
        EXPECT_EQ(c.h, OUT_H) << k.what;
        EXPECT_TRUE(c.all(BLACK)) << k.what;
    }
}

}  // namespace
