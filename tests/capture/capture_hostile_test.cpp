// Capture with arguments a patch should not send and without an X display:
// refused with an error line and nothing changed, or no picture, never a
// crash or a wrapped-round value.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "Capture_Test.h"

namespace {

constexpr uint32_t TEAL = 0x20A0C0, GREEN = 0x00C000;

class Capture_Hostile : public Capture_Test {
protected:
    // The instance shows a known picture first.
    void SetUp() override {
        // A capture of slot -1 alone puts the screen's corner into the matrix buffer, so pixel (0,
        // 0) holds encoded TEAL. Each test then checks that pixel to see whether a refused call
        // left the picture alone.
        Capture_Test::SetUp();
        paint(0, 0, W, H, TEAL);
        engine->capture(0, args("-1"));
        ASSERT_EQ(pixel(matrix_buf(), 0, 0), encoded(TEAL));
        app->out.clear();
    }
    // Only the first pixel is compared, which is enough because the setup filled the whole corner
    // with one colour.
    bool picture_kept() const { return pixel(matrix_buf(), 0, 0) == encoded(TEAL); }
};

// A list of the given atoms, then a scale and the words (by default the
// matrix "cap" and the window "Arrangement").
AtomList with_scale(const char* first, double scale,
                    std::initializer_list<const char*> words = {"cap", "Arrangement"}) {
    // The text is parsed first and each of its atoms is pushed again as an int, so the scale can
    // be added as a real double. Text could not carry inf or nan. Example: "-1 0 0 960 160" gives
    // five ints, then the scale, then "cap" and "Arrangement".
    AtomList list;
    list.format("%s", first);
    AtomList out;
    for (long i = 0; i < list.size(); ++i) out.push(int(atom_getlong(&list.argv()[i])));
    out.push(scale);
    for (const char* word : words) out.push(word);
    return out;
}

TEST_F(Capture_Hostile, RefusedArgumentsChangeNothing) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        AtomList atoms;
        const char* error;
    };
    // The -4294967296 case reports -2147483648: the value is held at int's bottom end rather than
    // wrapped to zero. The expected line for 1e300 reads inf, the same as for infinity itself.
    const Case cases[] = {
        {args("-1 0 0 -5 160"), "capture: Invalid size: -5 x 160"},
        {args("-1 0 0 960 -1"), "capture: Invalid size: 960 x -1"},
        {args("-1 0 0 -2147483648 -2147483648"), "capture: Invalid size: -2147483648 x -2147483648"},
        {args("-1 0 0 -4294967296 160"), "capture: Invalid size: -2147483648 x 160"},
        {with_scale("-1 0 0 960 160", inf), "capture: Invalid scale: inf"},
        {with_scale("-1 0 0 960 160", -inf), "capture: Invalid scale: -inf"},
        {with_scale("-1 0 0 960 160", std::nan("")), "capture: Invalid scale: nan"},
        {with_scale("-1 0 0 960 160", 1e300), "capture: Invalid scale: inf"},
    };
    // Byte 1 of this four-plane char matrix is the first cell's red, as the 0x20 checks elsewhere
    // show. Here it must stay 0, meaning nothing was written.
    Named_Matrix cap("cap", "char", 4, W, H);
    // A matching window exists, so a refused call that went on to track it would set exists.
    live_window("Set 1 - Arrangement", 100, 100, 300, 200, GREEN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        app->out.clear();
        EXPECT_TRUE(no_frame([&] { engine->capture(0, c.atoms); }));
        EXPECT_EQ(app->out.at("err"), std::vector<std::string>{c.error});
        EXPECT_TRUE(app->out.captures().empty());
        EXPECT_TRUE(picture_kept());
        EXPECT_FALSE(engine->exists);
        EXPECT_EQ(cap.data()[1], 0);
    }
}

// The scale only moves a tracked window's rectangle: with no window to
// track, any scale captures as usual.
TEST_F(Capture_Hostile, ANonFiniteScaleWithoutAWindowCapturesAsUsual) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        AtomList atoms;
        bool into_cap;
    };
    // With "device", the window word is ignored. With no words, no matrix and no window are named.
    // With "cap" alone, the screen's corner goes into the matrix.
    const Case cases[] = {
        {"no matrix, no window", with_scale("-1 0 0 960 160", inf, {}), false},
        {"device, window ignored", with_scale("-1 0 0 960 160", std::nan(""), {"device", "Arrangement"}), false},
        {"a matrix, no window", with_scale("-1 0 0 960 160", -inf, {"cap"}), true},
    };
    Named_Matrix cap("cap", "char", 4, W, H);
    live_window("Set 1 - Arrangement", 100, 100, 300, 200, GREEN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The black buffer means the picture_kept check below can only pass if this case's capture
        // drew TEAL again.
        engine->capture(0, args("-1 0 0 0 0"));  // a black buffer first
        // Zeroing the matrix makes 0x20 proof of a fresh write.
        std::fill(cap.data(), cap.data() + cap.size(), uint8_t(0));
        app->out.clear();
        engine->capture(0, c.atoms);
        EXPECT_TRUE(app->out.at("err").empty());
        EXPECT_TRUE(app->out.captures().empty());
        if (c.into_cap) EXPECT_EQ(cap.data()[1], 0x20);  // red of TEAL at the screen's corner
        else EXPECT_TRUE(picture_kept());
    }
}

// Numbers beyond an int are held at its ends, never wrapped into range.
TEST_F(Capture_Hostile, HugeNumbersGiveNoPictureOrAnInvalidSlot) {
    struct Case {
        const char* atoms;
        bool black;
        const char* error;
    };
    // Positions at or past int's top lie off the screen and give black. The -4294967296 position
    // is held at int's bottom, starts at the screen's edge, and its size is held at int's top, so
    // the whole screen is scaled and TEAL stays in the corner. Slots beyond an int are reported at
    // its ends.
    const Case cases[] = {
        {"-1 2147483647 2147483647 2147483647 2147483647", true, nullptr},
        {"-1 4294967296 0 960 160", true, nullptr},  // not x 0
        {"-1 -4294967296 -4294967296 4294967296 4294967296", false, nullptr},  // the whole screen, scaled
        {"4294967296 0 0 960 160", false, "prop: Invalid matrix: 2147483647"},  // not slot 0
        {"-4294967296 0 0 960 160", false, "prop: Invalid matrix: -2147483648"},
        {"9 0 0 960 160", false, "prop: Invalid matrix: 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atoms);
        app->out.clear();
        // TEAL is redrawn before each case, so black can only come from that case.
        engine->capture(0, args("-1"));
        engine->capture(0, args(c.atoms));
        if (c.black) EXPECT_TRUE(all_black(matrix_buf()));
        else EXPECT_TRUE(picture_kept());
        EXPECT_EQ(app->out.at("err"), c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
    }
}

TEST_F(Capture_Hostile, AHugeScaleOnATrackedWindowStaysInsideAnInt) {
    live_window("Set 1 - Arrangement", 100, 100, 300, 200, GREEN);
    Named_Matrix cap("cap", "char", 4, W, H);
    for (const char* scale : {"3e38", "-3e38", "1e10"}) {
        SCOPED_TRACE(scale);
        app->out.clear();
        engine->current_tracking_window.clear();  // report the window as new: the debug line shows x and y
        engine->capture(0, args(std::string("-1 0 0 960 160 ") + scale + " cap Arrangement"));
        // With the window at 100, 100, even 1e10 times it passes 2147483647, so positive scales
        // hold x and y there. Negative scales give 0.
        const bool positive = scale[0] != '-';
        const std::string where = positive ? "capture: x: 2147483647, y: 2147483647," : "capture: x: 0, y: 0,";
        EXPECT_EQ(app->out.count("debug", where), 1);
        EXPECT_TRUE(app->out.at("err").empty());
    }
}

TEST_F(Capture_Hostile, AnEmptyWindowNameTracksNothing) {
    live_window("Set 1 - Arrangement", 100, 100, 300, 200, GREEN);
    Named_Matrix cap("cap", "char", 4, W, H);
    AtomList list = args("-1 0 0 960 160 1. cap");
    // An empty word in the window's place.
    list.push("");
    engine->capture(0, list);
    EXPECT_TRUE(app->out.captures().empty());
    EXPECT_FALSE(engine->exists);
    // With no window tracked, the matrix gets the screen's corner as in a plain capture.
    EXPECT_EQ(cap.data()[1], 0x20);  // the screen's corner: red of TEAL
}

TEST_F(Capture_Hostile, WordsWhereNumbersBelongReadAsZero) {
    engine->capture(0, args("-1"));
    // Each word reads as 0, so slot 0 is a valid matrix. A frame is sent and no error is logged,
    // unlike a refused call.
    const auto frame = one_frame([&] { engine->capture(0, args("foo bar baz")); });
    EXPECT_TRUE(app->out.at("err").empty());
    EXPECT_FALSE(frame.empty());
}

TEST_F(Capture_Hostile, InvalidInstancesAreReportedOnly) {
    // Each of these is refused with an error line and no frame, and the picture from the setup
    // stays.
    for (int instance : {-2, 1, 7, 8}) {
        app->out.clear();
        EXPECT_TRUE(no_frame([&] { engine->capture(instance, args("-1 0 0 960 160")); }));
        const std::string expected = "capture: Invalid instance: " + std::to_string(instance);
        EXPECT_EQ(app->out.at("err"), std::vector<std::string>{expected});
    }
    EXPECT_TRUE(picture_kept());
}

TEST_F(Capture_Hostile, WithoutADisplayThereIsNoPictureAndNoWindow) {
    live_window("Set 1 - Arrangement", 100, 100, 300, 200, GREEN);
    // The value is copied before unsetting, so it can be restored afterwards.
    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    Named_Matrix cap("cap", "char", 4, W, H);
    EXPECT_TRUE(no_frame([&] { engine->capture(0, args("-1 0 0 960 160 1. cap Arrangement")); }));
    EXPECT_TRUE(no_frame([&] { engine->capture(0, args("-1")); }));
    // Restored before the remaining checks, so later tests in the program still reach the server.
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_TRUE(app->out.captures().empty());
    EXPECT_FALSE(engine->exists);
    // The failed capture left the buffer black, the same as a capture with no pixels.
    EXPECT_TRUE(all_black(matrix_buf()));
}

}  // namespace
