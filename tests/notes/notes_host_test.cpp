// A "Sequence" app fed a 16-step clip through zem-host, with the real
// plug-in and the simulated controller: the notes show in their cells of
// the frame the controller received, in their colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Png_Image.h"
#include "Tool_Run.h"

namespace {

// The Sequence grid: steps 52 pixels apart from x 120; lane rows from y 20,
// 17 pixels apart, the first four one pixel taller (140 = 8 x 17 + 4).
constexpr int GRID_X = 120, PITCH_X = 52;

int lane_y(int row) {
    return 20 + 17 * row + std::min(row, 4);
}

struct Rgb {
    int r, g, b;
};

Rgb pixel(const Png_Image& p, int x, int y) {
    const uint8_t* px = &p.rgba()[(size_t(y) * size_t(p.width()) + size_t(x)) * 4];
    return {px[0], px[1], px[2]};
}

bool is_red(Rgb c) {
    return c.r > 240 && c.g < 16 && c.b < 16;
}

const char* const SCRIPT = R"(new seq qor_zem Sequence 1.0
seq open
wait 2500
seq prop mnote 1 steps 0 15
seq prop mnote 1 notes 36 43
seq update 0
seq mnote 1 clear
seq mnote 1 36 0. 0.25 127 0 38 1. 0.5 127 0 40 2. 1. 64 0 43 3.75 0.25 127 1
seq update 1
wait 1600
)";

TEST(Notes_Host, SequenceClipShowsInItsCells) {
    Tool_Run run;
    const std::string frames = run.dir() + "/frames";
    ASSERT_EQ(0, run.run_script(SCRIPT, {"--virtual", "--sim", frames})) << run.out << run.err;
    const std::vector<std::string> lines = run.lines();
    auto printed = [&lines](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(printed("[seq] out 0: note steps_in_view 0 15")) << run.out;
    EXPECT_TRUE(printed("[seq] out 0: note count 0")) << run.out;

    // The last frame that shows the clip: the one after the lock ended.
    std::vector<Png_Image> shown;
    for (int i = 1;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06d.png", i);
        Png_Image p;
        std::string error;
        if (!p.read(frames + name, &error)) break;
        if (p.width() == 960 && p.height() == 160 && is_red(pixel(p, GRID_X + 20, lane_y(7) + 8))) shown.push_back(p);
    }
    ASSERT_FALSE(shown.empty()) << run.err;
    const Png_Image& f = shown.back();

    // 36 on step 0 in the bottom lane, one step long: its outline and fill
    // red, the next step's cell empty.
    EXPECT_TRUE(is_red(pixel(f, GRID_X, lane_y(7) + 8)));
    EXPECT_TRUE(is_red(pixel(f, GRID_X + 49, lane_y(7) + 8)));
    EXPECT_FALSE(is_red(pixel(f, GRID_X + 60, lane_y(7) + 8)));
    // 38 from step 4 over two steps (102 pixels), lane 5.
    EXPECT_TRUE(is_red(pixel(f, GRID_X + 4 * PITCH_X + 80, lane_y(5) + 8)));
    EXPECT_FALSE(is_red(pixel(f, GRID_X + 4 * PITCH_X + 110, lane_y(5) + 8)));
    // 40 from step 8 over four steps, velocity 64: paler red inside a red outline.
    const Rgb pale = pixel(f, GRID_X + 8 * PITCH_X + 150, lane_y(3) + 8);
    EXPECT_GT(pale.r, 240);
    EXPECT_GT(pale.g, 100);
    EXPECT_LT(pale.g, 140);
    EXPECT_TRUE(is_red(pixel(f, GRID_X + 8 * PITCH_X, lane_y(3) + 8)));
    // 43 on step 15 in the top lane, muted: grey inside a red outline.
    const Rgb grey = pixel(f, GRID_X + 15 * PITCH_X + 25, lane_y(0) + 8);
    EXPECT_NEAR(grey.r, 123, 10);
    EXPECT_NEAR(grey.g, 125, 10);
    EXPECT_NEAR(grey.b, 123, 10);
    EXPECT_TRUE(is_red(pixel(f, GRID_X + 15 * PITCH_X, lane_y(0) + 8)));
    // The lane labels name the lanes after the edit: text in the top label.
    int lit = 0;
    for (int y = lane_y(0); y < lane_y(1); ++y)
        for (int x = 0; x < 115; ++x) lit += pixel(f, x, y).r > 128 ? 1 : 0;
    EXPECT_GT(lit, 10) << "the label of lane 0";
    // A cell without a note stays black.
    const Rgb empty = pixel(f, GRID_X + 2 * PITCH_X + 25, lane_y(2) + 8);
    EXPECT_EQ(empty.r + empty.g + empty.b, 0);
}

}  // namespace
