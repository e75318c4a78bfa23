// Window tracking: the rectangle anchored at a window of the DAW, what the
// patch hears on outlet 0 as windows come and go, the console lines of a new
// rectangle and the debug line's cadence.
#include <string>
#include <vector>

#include "Capture_Test.h"
#include "Host_Recorder.h"
#include "capture/Screen_Capture.h"

namespace {

using Lines = std::vector<std::string>;

constexpr uint32_t GREEN = 0x00C000, ORANGE = 0xFF8000;

class Capture_Tracking : public Capture_Test {
protected:
    void SetUp() override {
        Capture_Test::SetUp();
        target = std::make_unique<Named_Matrix>("cap", "char", 4, W, H);
    }
    // Captures the 960 x 160 at (x, y) from the named window into the matrix "cap".
    void capture_from(const std::string& window, int x = 0, int y = 0, const char* scale = "1.") {
        engine->capture(0, args("0 " + std::to_string(x) + " " + std::to_string(y) + " 960 160 " + scale + " cap " +
                                window));
    }
    // The matrix cell (x, y) as 0xRRGGBB, or ~0 when its alpha is not 255.
    uint32_t cell(int x, int y) const {
        const uint8_t* p = target->data() + (size_t(y) * W + x) * 4;
        return p[0] != 255 ? ~0u : uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    void expect_state(bool tracking, bool exists, const std::string& current) const {
        EXPECT_EQ(engine->tracking, tracking);
        EXPECT_EQ(engine->exists, exists);
        EXPECT_EQ(engine->current_tracking_window, current);
    }
    std::unique_ptr<Named_Matrix> target;
};

TEST_F(Capture_Tracking, AFoundWindowAnchorsTheRectangleAndIsReported) {
    Host_Recorder console;
    live_window("Set 1 - Arrangement", 300, 200, 640, 400, GREEN);
    capture_from("Arrangement", 10, 20);
    EXPECT_EQ(app->out.captures(), (Lines{"capture size 640 400", "capture tracking 1"}));
    expect_state(true, true, "Arrangement");
    ASSERT_EQ(console.lines().size(), 2u);
    EXPECT_EQ(console.lines()[0].text, "track: xx: 300, yy: 200, ww: 640, hh: 400, scale: 1.0\n");
    EXPECT_EQ(console.lines()[1].text,
              "track: x: 10, y: 20, w: 960 h: 160, xo: 300, yo: 200, x1: 310, y1: 220\n");
    // The capture starts at (310, 220): 630 columns of window, then the black root.
    EXPECT_EQ(cell(0, 0), GREEN);
    EXPECT_EQ(cell(629, 159), GREEN);
    EXPECT_EQ(cell(630, 0), 0u);
}

TEST_F(Capture_Tracking, LostAndFoundAgainUnderTheSameName) {
    X_Test_Client::Shown shown = live_window("Set 1 - Arrangement", 40, 30, 640, 400, GREEN);
    capture_from("Arrangement");
    EXPECT_EQ(app->out.captures(), (Lines{"capture size 640 400", "capture tracking 1"}));

    app->out.clear();
    capture_from("Arrangement");
    EXPECT_TRUE(app->out.captures().empty()) << "nothing new to report";

    client->destroy(shown.top);
    capture_from("Arrangement");
    EXPECT_EQ(app->out.captures(), Lines{"capture tracking 0"});
    expect_state(false, false, "Arrangement");

    // Back at the next capture under the name still held: not new, so no size
    // and no tracking; the patch hears that it exists again.
    app->out.clear();
    shown = live_window("Set 1 - Arrangement", 40, 30, 640, 400, ORANGE);
    capture_from("Arrangement");
    EXPECT_EQ(app->out.captures(), Lines{"capture tracking 0"});
    expect_state(false, true, "Arrangement");
    EXPECT_EQ(cell(0, 0), ORANGE) << "still anchored at the window";
    app->out.clear();
    capture_from("Arrangement");
    EXPECT_TRUE(app->out.captures().empty()) << "told once";
    expect_state(false, true, "Arrangement");

    // Gone for more than one capture: the name is forgotten, and the window
    // counts as new when it is back.
    app->out.clear();
    client->destroy(shown.top);
    capture_from("Arrangement");
    capture_from("Arrangement");
    EXPECT_EQ(app->out.captures(), Lines{"capture tracking 0"}) << "reported once while gone";
    expect_state(false, false, "");
    app->out.clear();
    live_window("Set 1 - Arrangement", 40, 30, 600, 300, GREEN);
    capture_from("Arrangement");
    EXPECT_EQ(app->out.captures(), (Lines{"capture size 600 300", "capture tracking 1"}));
    expect_state(true, true, "Arrangement");

    app->out.clear();
    live_window("Set 1 - Session", 700, 300, 500, 250, ORANGE);
    capture_from("Session");
    EXPECT_EQ(app->out.captures(), (Lines{"capture size 500 250", "capture tracking 1"}));
    expect_state(true, true, "Session");
    EXPECT_EQ(cell(0, 0), ORANGE);
}

TEST_F(Capture_Tracking, AWindowNeverFoundIsNotReportedAndTheOriginIsUsed) {
    paint(0, 0, W, H, ORANGE);
    live_window("Set 1 - Arrangement", 300, 200, 640, 400, GREEN);
    capture_from("Session", 0, 0);
    EXPECT_TRUE(app->out.captures().empty());
    expect_state(false, false, "");
    EXPECT_EQ(cell(0, 0), ORANGE);
}

TEST_F(Capture_Tracking, OnlyWindowsOfTheDawMatch) {
    live_window("Max for Live", 100, 100, 400, 300, GREEN);
    Window_Spec other;
    other.x = 200, other.y = 200, other.net_wm_name = "Arrangement", other.res_name = "max", other.res_class = "Max";
    client->create(other);
    for (const char* title : {"Max for Live", "Max", "Arrangement"}) {
        capture_from(title);
        EXPECT_TRUE(app->out.captures().empty()) << title;
    }
}

TEST_F(Capture_Tracking, ANewRectangleIsPostedOnce) {
    Host_Recorder console;
    X_Test_Client::Shown shown = live_window("Set 1 - Arrangement", 300, 200, 640, 400, GREEN);
    capture_from("Arrangement");
    capture_from("Arrangement");
    EXPECT_EQ(console.count_lines("track: xx: "), 1u);
    client->destroy(shown.top);
    live_window("Set 1 - Arrangement", 320, 200, 640, 400, GREEN);
    capture_from("Arrangement");
    EXPECT_EQ(console.count_lines("track: xx: 320, yy: 200, ww: 640, hh: 400"), 1u);
}

// The offset is the window's corner times the scale, in single precision.
TEST_F(Capture_Tracking, TheScaleMultipliesTheWindowsPosition) {
    Host_Recorder console;
    live_window("Set 1 - Arrangement", 300, 200, 640, 400, GREEN);
    capture_from("Arrangement", 10, 20, "0.5");
    EXPECT_TRUE(console.has_line("xo: 150, yo: 100, x1: 160, y1: 120"));
    EXPECT_EQ(cell(139, 0), 0u);   // screen column 299
    EXPECT_EQ(cell(140, 80), GREEN); // screen column 300
}

// A window partly left of and above the screen: the rectangle starts at the screen's corner.
TEST_F(Capture_Tracking, AWindowOffTheScreensCornerIsCapturedFromTheCorner) {
    live_window("Set 1 - Arrangement", -100, -50, 640, 400, GREEN);
    capture_from("Arrangement");
    EXPECT_EQ(cell(0, 0), GREEN);
    EXPECT_EQ(cell(539, 0), GREEN);
    EXPECT_EQ(cell(540, 0), 0u);
}

TEST_F(Capture_Tracking, TheDebugLineComesAtEveryWindowChangeAndEvery101stCapture) {
    // The count is shared by the process: first reach a line of the cadence.
    // Captures of no size are quick: no pixels to copy.
    const AtomList nothing = args("-1 0 0 0 0");
    int n = 0;
    while (app->out.count("debug", "capture: ") == 0 && n++ <= Screen_Capture::DEBUG_SPACING)
        engine->capture(0, nothing);
    ASSERT_EQ(app->out.count("debug", "capture: "), 1);
    app->out.clear();
    for (int i = 0; i < Screen_Capture::DEBUG_SPACING; ++i) engine->capture(0, nothing);
    EXPECT_EQ(app->out.count("debug", "capture: "), 0);
    engine->capture(0, nothing);
    EXPECT_EQ(app->out.count("debug", "capture: x: 0, y: 0, w_in: 0, h_in: 0, w_out: 0, h_out: 0, "
                                      "matrix: , window: , current_tracking_window: , exists: 0, tracking: 0, "
                                      "changed: 0"),
              1);
    // A window change writes the line at once and starts the count again.
    app->out.clear();
    live_window("Set 1 - Arrangement", 300, 200, 640, 400, GREEN);
    capture_from("Arrangement", 10, 20);
    EXPECT_EQ(app->out.count("debug", "capture: x: 310, y: 220, w_in: 960, h_in: 160, w_out: 960, h_out: 160, "
                                      "matrix: cap, window: Arrangement, current_tracking_window: Arrangement, "
                                      "exists: 1, tracking: 1, changed: 1"),
              1);
    for (int i = 0; i < Screen_Capture::DEBUG_SPACING; ++i) engine->capture(0, nothing);
    EXPECT_EQ(app->out.count("debug", "capture: "), 1);
}

}  // namespace
