// Copying a rectangle of the X screen as blue, green, red, alpha pixels: what
// Linux does beyond the contract both platforms keep
// (tests/platform_contract/capture_contract_test.cpp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "capture/Pixel_Block.h"
#include "platform/Util.h"
#include "platform/X_Connection.h"
#include "platform/X_Screen_Grabber.h"
#include "Screen_Test.h"
#include "X_Test.h"

namespace {

// Whether every pixel's alpha is 255.
bool all_opaque(const Captured& c) {
    for (size_t i = 3; i < size_t(c.w) * c.h * 4; i += 4) {
        if (c.pixels.get()[i] != 255) return false;
    }
    return true;
}

constexpr uint32_t BLACK = 0x000000;

class CaptureTest : public X_Test {};

// Rectangles of growing and shrinking size one after the other, each copied
// exactly: the window's edges land on the right pixels whatever was copied
// before (the shared segment is kept between captures and made anew only
// when it is too small).
TEST_F(CaptureTest, WindowEdgesLandOnTheRightPixelsCaptureAfterCapture) {
    struct Rect {
        int x, y, w, h;
    };
    const Rect window{100, 50, 960, 160};
    const Rect asked[] = {
        {96, 40, 992, 180},  // 4 columns and 10 rows of black root window before the window
        {0, 0, 1920, 1080},  {1040, 200, 32, 16}, {96, 40, 992, 180}, {1040, 200, 32, 16}, {0, 0, 1920, 1080},
    };
    client->create(painted(window.x, window.y, window.w, window.h, 0xC0FFEE));
    for (const Rect& r : asked) {
        SCOPED_TRACE(std::to_string(r.w) + " x " + std::to_string(r.h));
        Captured c = capture(r.x, r.y, r.w, r.h);
        ASSERT_TRUE(c.pixels);
        ASSERT_EQ(c.w, r.w);
        ASSERT_EQ(c.h, r.h);
        for (int row = 0; row < c.h; ++row) {
            for (int col = 0; col < c.w; ++col) {
                const int sx = r.x + col, sy = r.y + row;
                const bool inside = sx >= window.x && sx < window.x + window.w && sy >= window.y &&
                                    sy < window.y + window.h;
                ASSERT_EQ(c.rgb_at(col, row), inside ? 0xC0FFEEu : BLACK) << col << "," << row;
            }
        }
        EXPECT_TRUE(all_opaque(c));
    }
}

// A block kept from one capture to the next: filled again where the pixels
// fit, given way to a new one where they do not; each capture shows the
// screen of its own time, wholly (a smaller capture into a larger block, a
// larger one after it).
TEST_F(CaptureTest, AKeptBlockShowsEachCaptureWhole) {
    struct Step {
        uint32_t rgb;  // the window on top when the capture is made
        int w, h;
    };
    const Step steps[] = {{0x102030, 960, 160}, {0x405060, 960, 160}, {0x708090, 32, 16},
                          {0xA0B0C0, 1920, 320}, {0xD0E0F0, 960, 160}};
    uint8_t* block = nullptr;
    size_t capacity = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.w) + " x " + std::to_string(step.h));
        client->create(painted(0, 0, 1920, 320, step.rgb));
        Captured c{nullptr, step.w, step.h};
        const size_t bytes = size_t(step.w) * size_t(step.h) * 4;
        const bool fits = bytes <= capacity;
        uint8_t* kept = block;
        c.pixels.reset(Util::capture_screen(0, 0, &c.w, &c.h, block, capacity));
        ASSERT_TRUE(c.pixels);
        if (fits) {
            EXPECT_EQ(c.pixels.get(), kept);
        }
        ASSERT_EQ(c.w, step.w);
        ASSERT_EQ(c.h, step.h);
        for (int row = 0; row < c.h; ++row) {
            for (int col = 0; col < c.w; ++col) ASSERT_EQ(c.rgb_at(col, row), step.rgb) << col << "," << row;
        }
        EXPECT_TRUE(all_opaque(c));
        if (!fits) capacity = bytes;
        block = c.pixels.release();
    }
    // Nothing to copy: the kept block goes with the call (a leak otherwise).
    int w = 960, h = 160;
    EXPECT_EQ(Util::capture_screen(SCREEN_W, 0, &w, &h, block, capacity), nullptr);
    EXPECT_EQ(w, 0);
}

// Blocks of the capture are filled again after they are let go of; one that
// is still held never is.
TEST_F(CaptureTest, AHeldBlockKeepsItsPicture) {
    client->create(painted(0, 0, 960, 160, 0x112233));
    Pixel_Block held = Pixel_Block::grab(0, 0, 960, 160);
    client->create(painted(0, 0, 960, 160, 0x445566));
    const uint8_t* let_go = nullptr;
    {
        Pixel_Block later = Pixel_Block::grab(0, 0, 960, 160);
        ASSERT_FALSE(later.empty());
        EXPECT_NE(later.data(), held.data());
        let_go = later.data();
    }
    client->create(painted(0, 0, 960, 160, 0x778899));
    Pixel_Block again = Pixel_Block::grab(0, 0, 480, 80);
    EXPECT_EQ(again.data(), let_go);

    const struct {
        const Pixel_Block& block;
        uint32_t rgb;
    } expected[] = {{held, 0x112233}, {again, 0x778899}};
    for (const auto& e : expected) {
        ASSERT_FALSE(e.block.empty());
        for (int row = 0; row < e.block.h(); ++row) {
            for (int col = 0; col < e.block.w(); ++col) {
                ASSERT_EQ(Captured::rgb_of(e.block.data(), e.block.w(), col, row), e.rgb) << col << "," << row;
            }
        }
    }
}

struct Clip_Case {
    const char* what;
    int x, y, w, h;
    int out_x, out_y, out_w, out_h;
};

// On a 1920 x 1080 screen.
const Clip_Case CLIP_CASES[] = {
    {"inside", 0, 0, 960, 160, 0, 0, 960, 160},
    {"past the right edge", 1800, 0, 960, 160, 1800, 0, 112, 160},
    {"past both edges", 1000, 1000, 1000, 200, 1000, 1000, 912, 80},
    {"width not a multiple of 16", 0, 0, 1000, 100, 0, 0, 992, 100},
    {"left of the screen", -50, 0, 960, 160, 0, 0, 896, 160},
    {"above the screen", 0, -100, 960, 160, 0, 0, 960, 60},
    {"right of the screen", 1920, 0, 960, 160, 1920, 0, 0, 160},
    {"below the screen", 0, 1080, 960, 160, 0, 0, 960, 0},
    {"zero width", 0, 0, 0, 160, 0, 0, 0, 160},
    {"zero height", 0, 0, 960, 0, 0, 0, 960, 0},
    {"negative width", 100, 0, -5, 160, 100, 0, 0, 160},
    {"negative height", 0, 100, 960, -1, 0, 100, 960, 0},
    {"narrower than 16", 0, 0, 10, 10, 0, 0, 0, 10},
    {"sizes that overflow an int when added", 100, 100, 2147483647, 2147483647, 100, 100, 1808, 980},
    {"far left and huge", -2147483647, 0, 2147483647, 160, 0, 0, 0, 160},
};

TEST(CaptureClipTest, RectangleIsCutToTheScreen) {
    for (const Clip_Case& c : CLIP_CASES) {
        SCOPED_TRACE(c.what);
        X_Screen_Grabber::Area a = X_Screen_Grabber::clip(c.x, c.y, c.w, c.h, 1920, 1080);
        EXPECT_EQ(a.w, c.out_w);
        EXPECT_EQ(a.h, c.out_h);
        if (!a.is_empty()) {
            EXPECT_EQ(a.x, c.out_x);
            EXPECT_EQ(a.y, c.out_y);
        }
    }
}

TEST_F(CaptureTest, SizesOnReturnAreThoseOfTheCut) {
    for (const Clip_Case& c : CLIP_CASES) {
        SCOPED_TRACE(c.what);
        Captured got = capture(c.x, c.y, c.w, c.h);
        bool empty = c.out_w <= 0 || c.out_h <= 0;
        EXPECT_EQ(got.pixels == nullptr, empty);
        EXPECT_EQ(got.w, c.out_w);
        EXPECT_EQ(got.h, c.out_h);
    }
}

TEST_F(CaptureTest, PartlyOffScreenCopiesTheVisiblePart) {
    client->create(painted(0, 0, 64, 64, 0xFF0000));
    Captured c = capture(-32, -16, 96, 48);  // the visible part starts at the screen's corner
    ASSERT_TRUE(c.pixels);
    EXPECT_EQ(c.w, 64);
    EXPECT_EQ(c.h, 32);
    EXPECT_EQ(c.rgb_at(0, 0), 0xFF0000u);
    EXPECT_EQ(c.rgb_at(63, 31), 0xFF0000u);
}

// The screen's size is read when the connection opens and followed through
// the root window's ConfigureNotify events while the connection is kept (a
// screen resized by the user); Xvfb cannot resize, so the event is sent.
TEST_F(CaptureTest, AResizedScreenIsFollowed) {
    const int sizes[][2] = {{1280, 720}, {SCREEN_W, SCREEN_H}};
    EXPECT_EQ(capture(0, 0, SCREEN_W, SCREEN_H).w, SCREEN_W);
    for (const auto& size : sizes) {
        XEvent event{};
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.event = event.xconfigure.window = DefaultRootWindow(client->display());
        event.xconfigure.width = size[0];
        event.xconfigure.height = size[1];
        XSendEvent(client->display(), event.xconfigure.window, False, StructureNotifyMask, &event);
        XSync(client->display(), False);
        Captured c = capture(0, 0, 4000, 4000);
        EXPECT_EQ(c.w, size[0]);
        EXPECT_EQ(c.h, size[1]);
    }
}

// A screen announced larger than it is: the server refuses the rectangle,
// through shared memory and through the socket alike. Nothing is copied, and
// the captures after it, on the same connection, are whole.
TEST_F(CaptureTest, ARectangleTheServerRefusesGivesNothingAndLaterCapturesAreWhole) {
    client->create(painted(0, 0, 960, 160, 0x0A0B0C));
    ASSERT_TRUE(capture(0, 0, 960, 160).pixels) << "the connection is open before the screen is announced";
    const int sizes[][2] = {{2560, 1440}, {SCREEN_W, SCREEN_H}};
    for (const auto& size : sizes) {
        XEvent event{};
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.event = event.xconfigure.window = DefaultRootWindow(client->display());
        event.xconfigure.width = size[0];
        event.xconfigure.height = size[1];
        XSendEvent(client->display(), event.xconfigure.window, False, StructureNotifyMask, &event);
        XSync(client->display(), False);
        Captured c = capture(0, 0, size[0], size[1]);
        EXPECT_EQ(c.w, size[0]);
        EXPECT_EQ(c.h, size[1]);
        EXPECT_EQ(c.pixels != nullptr, size[0] == SCREEN_W);
        EXPECT_EQ(X_Connection().error_count(), 0u) << "the refusal belongs to the capture that met it";
    }
    for (int i = 0; i < 2; ++i) {
        Captured c = capture(0, 0, 960, 160);
        ASSERT_TRUE(c.pixels);
        EXPECT_EQ(c.rgb_at(0, 0), 0x0A0B0Cu);
        EXPECT_EQ(c.rgb_at(959, 159), 0x0A0B0Cu);
        EXPECT_TRUE(X_Connection().grabber().used_shared_memory());
    }
}

// Screens of other depths: 16-bit true colour (channels of 5, 6 and 5
// bits), 30-bit (10 bits each) and 8-bit indexed colour; and servers without
// the shared-memory extension, whose pixels come through the socket.
struct Screen_Case {
    int depth;
    bool shm;
};

class CaptureScreenTest : public ::testing::TestWithParam<Screen_Case> {};

TEST_P(CaptureScreenTest, PixelsConvertToTheColoursTheServerShows) {
    std::vector<std::string> extra;
    if (!GetParam().shm) extra = {"-extension", "MIT-SHM"};
    Xvfb_Server server(640, 480, GetParam().depth, extra);
    ASSERT_TRUE(server.is_running());
    X_Test_Client client;
    ASSERT_TRUE(client.is_open());
    const uint32_t colours[] = {0xFF00FF, 0x00FF00, 0xFFFFFF, 0x0000FF};
    std::vector<uint32_t> shown;
    for (int i = 0; i < 4; ++i) shown.push_back(client.create(painted(i * 32, 0, 32, 16, colours[i])).rgb);

    Captured c = capture(0, 0, 128, 16);
    ASSERT_TRUE(c.pixels);
    ASSERT_EQ(c.w, 128);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(shown[i], colours[i]);
        EXPECT_EQ(c.rgb_at(i * 32 + 5, 7), colours[i]) << "window " << i;
    }
    EXPECT_TRUE(all_opaque(c));
    EXPECT_EQ(X_Connection().grabber().used_shared_memory(), GetParam().shm);
}

std::string screen_name(const ::testing::TestParamInfo<Screen_Case>& info) {
    return std::to_string(info.param.depth) + (info.param.shm ? "_bit" : "_bit_without_shared_memory");
}

INSTANTIATE_TEST_SUITE_P(Screens, CaptureScreenTest,
                         ::testing::Values(Screen_Case{8, true}, Screen_Case{16, true}, Screen_Case{30, true},
                                           Screen_Case{24, false}, Screen_Case{16, false}, Screen_Case{8, false}),
                         screen_name);

}  // namespace
