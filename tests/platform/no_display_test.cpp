// Without an X server the window search finds nothing and the capture
// copies nothing, and the missing display is reported once.
//
// The report is once per process, so each case runs in a fresh process of
// its own (a death test in the "threadsafe" style re-runs the program).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Host_Recorder.h"
#include "platform/Util.h"

namespace {

// Exits 0 when both functions gave nothing, twice, with one console error
// line holding `expected_line`; prints what differed otherwise.
void run_without_display(const char* display, const char* expected_line) {
    if (display) setenv("DISPLAY", display, 1);
    else unsetenv("DISPLAY");
    Host_Recorder rec;
    bool ok = true;
    for (int round = 0; round < 2; ++round) {
        int w = 960, h = 160;
        uint8_t* pixels = Util::capture_screen(0, 0, &w, &h);
        if (pixels || w != 960 || h != 160) ok = false;
        std::free(pixels);
        if (Util::get_window_rect("Arrangement") != std::vector<int>{0}) ok = false;
    }
    std::vector<Host_Recorder::Line> lines = rec.lines();
    if (lines.size() != 1 || !lines[0].is_error || lines[0].text.find(expected_line) == std::string::npos) ok = false;
    for (const Host_Recorder::Line& l : lines) std::fprintf(stderr, "line: %s\n", l.text.c_str());
    std::fprintf(stderr, ok ? "as expected\n" : "not as expected\n");
    std::exit(ok ? 0 : 1);
}

struct No_Display_Case {
    const char* what;
    const char* display;  // null: not set
    const char* line;
};

const No_Display_Case CASES[] = {
    {"DISPLAY not set", nullptr, "Cannot open X display: DISPLAY is not set"},
    {"no server on the display", ":4095", "Cannot open X display: :4095"},
};

TEST(NoDisplayTest, NothingFoundNothingCopiedReportedOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const No_Display_Case& c : CASES) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(run_without_display(c.display, c.line), ::testing::ExitedWithCode(0), "as expected");
    }
}

}  // namespace
