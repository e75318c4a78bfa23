// Capture into the app's display instance: the direct 960 x 160 block, the
// `grab` of the screen's corner, nearest scaling of other sizes, no pixels,
// and apps whose layout does not capture.
#include "Capture_Test.h"
#include "text/Text_Matrix.h"

namespace {

constexpr uint32_t RED = 0xFF0000, BLUE = 0x0000FF, WHITE = 0xFFFFFF, TEAL = 0x20A0C0;

class Capture_Instance : public Capture_Test {};

// An empty atom list grabs the screen's corner into slot 0's rectangle; every pixel outside that
// rectangle stays 0.
TEST_F(Capture_Instance, GrabCopiesTheScreensCornerIntoSlot0sArea) {
    paint(0, 0, W, H, TEAL);
    // RED starts at column W, just past the W by H corner that is copied.
    paint(W, 0, 200, H, RED);  // beside the corner: never seen
    const Text_Matrix* slot0 = inst->get_matrix(0);
    ASSERT_NE(slot0, nullptr);
    const auto frame = one_frame([&] { engine->capture(0, AtomList()); });
    ASSERT_FALSE(frame.empty());
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const bool inside = x >= slot0->x_offs && x < slot0->x_offs + slot0->total_w && y >= slot0->y_offs &&
                                y < slot0->y_offs + slot0->total_h;
            ASSERT_EQ(pixel(frame, x, y), inside ? encoded(TEAL) : 0) << x << "," << y;
        }
    }
    // Nothing is sent out as a capture message, and no error is logged.
    EXPECT_TRUE(app->out.captures().empty());
    EXPECT_TRUE(app->out.at("err").empty());
}

// Every other layout name, in any case, makes no frame, leaves the buffer black and prints no
// line, even for instance 5.
TEST_F(Capture_Instance, OnlyTheCaptureLayoutCaptures) {
    paint(0, 0, W, H, TEAL);
    for (const char* name : {"Session", "session", "Unknown", "Notes", "Sequence"}) {
        SCOPED_TRACE(name);
        Fake_App& other = make_app(name);
        other.out.clear();
        EXPECT_TRUE(no_frame([&] {
            other.engine->capture(0, AtomList());
            other.engine->capture(0, args("-1 0 0 960 160 1. device Live"));
            other.engine->capture(5, AtomList());
        }));
        EXPECT_TRUE(all_black(other.engine->get_instance(0)->get_display_buf(Mode::Matrix, 0)));
        EXPECT_TRUE(other.out.lines.empty());
        EXPECT_TRUE(other.out.captures().empty());
    }
}

TEST_F(Capture_Instance, DeviceAtAnOffsetDrawsTheRectangleAndIgnoresTracking) {
    live_window("Set 1 - Arrangement", 1200, 600, 400, 300, RED);
    paint(100, 50, W, H, BLUE);
    // The rectangle starting at 100, 50 lands on the BLUE window. The red DAW window at 1200, 600
    // is never drawn, because "device" turns tracking off.
    const auto frame = one_frame([&] { engine->capture(0, args("-1 100 50 960 160 1. device Arrangement")); });
    EXPECT_EQ(pixel(frame, 0, 0), encoded(BLUE));
    EXPECT_EQ(pixel(frame, W - 1, H - 1), encoded(BLUE));
    EXPECT_TRUE(app->out.captures().empty());
    EXPECT_FALSE(engine->tracking);
    EXPECT_FALSE(engine->exists);
    EXPECT_EQ(engine->current_tracking_window, "");
}

TEST_F(Capture_Instance, WholeScreenSlotTakesTheBlockPixelForPixel) {
    // Four colours in the corners, a one-pixel line at a place no scaling keeps.
    paint(0, 0, 16, 16, RED);
    paint(W - 16, H - 16, 16, 16, BLUE);
    paint(301, 0, 1, H, WHITE);
    const auto frame = one_frame([&] { engine->capture(0, args("-1 0 0 960 160")); });
    EXPECT_EQ(pixel(frame, 15, 15), encoded(RED));
    EXPECT_EQ(pixel(frame, 16, 16), 0);
    EXPECT_EQ(pixel(frame, W - 1, H - 1), encoded(BLUE));
    // White encodes to 31 | 63 << 5 | 31 << 11, which is 0xFFFF. A 960 by 160 rectangle keeps the
    // one-pixel line at column 301 and nowhere else.
    EXPECT_EQ(pixel(frame, 301, 80), 0xFFFF);
    EXPECT_EQ(pixel(frame, 300, 80), 0);
    EXPECT_EQ(pixel(frame, 302, 80), 0);
}

// Twice the display's size: every even column and row is kept.
TEST_F(Capture_Instance, OtherSizesAreScaledToTheNearestPixel) {
    paint(0, 0, 960, 320, RED);    // display columns 0..479
    paint(960, 0, 960, 320, BLUE); // display columns 480..959
    paint(4, 0, 1, 320, WHITE);    // an even column: display column 2
    paint(7, 0, 1, 320, WHITE);    // an odd column: dropped
    paint(0, 101, 960, 1, WHITE);  // an odd row: dropped
    const auto frame = one_frame([&] { engine->capture(0, args("-1 0 0 1920 320")); });
    EXPECT_EQ(pixel(frame, 0, 0), encoded(RED));
    EXPECT_EQ(pixel(frame, 479, 159), encoded(RED));
    EXPECT_EQ(pixel(frame, 480, 0), encoded(BLUE));
    EXPECT_EQ(pixel(frame, 959, 159), encoded(BLUE));
    EXPECT_EQ(pixel(frame, 2, 10), 0xFFFF);
    // Display columns 3 and 4 read screen columns 6 and 8, both red.
    for (int x : {1, 3, 4}) EXPECT_EQ(pixel(frame, x, 10), encoded(RED)) << x;
    // Display rows 50 and 51 read screen rows 100 and 102, so they miss the white row 101.
    for (int y : {50, 51}) EXPECT_EQ(pixel(frame, 100, y), encoded(RED)) << y;
    EXPECT_TRUE(app->out.at("err").empty());
}

// 1080 rows onto 160: display row y shows screen row floor(y * 6.75).
TEST_F(Capture_Instance, TheWholeScreenIsScaledToTheDisplay) {
    paint(0, 0, SCREEN_W, 540, RED);
    paint(0, 540, SCREEN_W, 540, BLUE);
    paint(1918, 0, 2, SCREEN_H, WHITE);
    const auto frame = one_frame([&] { engine->capture(0, args("-1 0 0 1920 1080")); });
    EXPECT_EQ(pixel(frame, 0, 79), encoded(RED));    // row 533
    EXPECT_EQ(pixel(frame, 0, 80), encoded(BLUE));   // row 540
    // Columns scale by 2, so display column 959 reads screen column 1918 (white) and column 958
    // reads column 1916 (red).
    EXPECT_EQ(pixel(frame, 959, 0), 0xFFFF);         // column 1918
    EXPECT_EQ(pixel(frame, 958, 0), encoded(RED));
}

TEST_F(Capture_Instance, NoPixelsBlackenTheBufferWithoutAFrame) {
    paint(0, 0, W, H, TEAL);
    one_frame([&] { engine->capture(0, args("-1")); });
    ASSERT_EQ(pixel(matrix_buf(), 0, 0), encoded(TEAL));
    struct Case {
        const char* what;
        const char* atoms;
    };
    const Case cases[] = {
        {"right of the screen", "-1 1920 0 960 160"},
        {"below the screen", "-1 0 1080 960 160"},
        {"zero width", "-1 0 0 0 160"},
        {"zero height", "-1 0 0 960 0"},
        {"narrower than one step of 16", "-1 0 0 15 160"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Filling with 0x1234 first means the black found afterwards is a fresh clear, not what
        // was there before.
        inst->fill(0x1234);
        EXPECT_TRUE(no_frame([&] { engine->capture(0, args(c.atoms)); }));
        EXPECT_TRUE(all_black(matrix_buf()));
    }
    EXPECT_TRUE(app->out.at("err").empty());
    // The black reaches the display with the next refresh.
    const auto frame = one_frame([&] { engine->refresh_display(false, false, true); });
    EXPECT_EQ(pixel(frame, 0, 0), 0);
}

TEST_F(Capture_Instance, NegativePositionsStartAtTheScreensEdge) {
    paint(0, 0, 64, 64, RED);
    // x -50 becomes 0: the red square is at the display's left edge.
    const auto frame = one_frame([&] { engine->capture(0, args("-1 -50 -20 960 160")); });
    EXPECT_EQ(pixel(frame, 0, 0), encoded(RED));
    EXPECT_EQ(pixel(frame, 63, 63), encoded(RED));
    EXPECT_EQ(pixel(frame, 64, 0), 0);
}

TEST_F(Capture_Instance, ATextMatrixSlotTakesItsArea) {
    paint(0, 0, W, H, TEAL);
    const auto frame = one_frame([&] { engine->capture(0, args("2 0 0 960 160")); });
    const Text_Matrix* m = inst->get_matrix(2);
    ASSERT_NE(m, nullptr);
    // A capture into a text matrix slot also makes it the current matrix. Its offset pixel then
    // shows the screen's corner.
    EXPECT_EQ(inst->current_matrix, 2);
    EXPECT_EQ(pixel(frame, m->x_offs, m->y_offs), encoded(TEAL));
}

}  // namespace
