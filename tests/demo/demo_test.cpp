// The demo patch through zem-host with the simulated controller: it runs
// cleanly, and the frames the controller received show the banner, the
// picture from the PNG file pixel for pixel (within the display's 5-6-5
// bits), the Session grid, the app menu and the switch to the other app.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "Demo_Run.h"

namespace {

constexpr int W = 960, H = 160;

// A colour as the display shows it: cut to 5, 6 and 5 bits, and read back
// by repeating the high bits, as the controller's decoder does.
uint8_t shown5(uint8_t v) { return uint8_t((v >> 3 << 3) | (v >> 5)); }
uint8_t shown6(uint8_t v) { return uint8_t((v >> 2 << 2) | (v >> 6)); }

std::array<uint8_t, 3> at(const Png_Image& image, int x, int y) {
    const uint8_t* p = &image.rgba()[(size_t(y) * W + x) * 4];
    return {p[0], p[1], p[2]};
}

std::array<uint8_t, 3> shown(uint8_t r, uint8_t g, uint8_t b) {
    return {shown5(r), shown6(g), shown5(b)};
}

// The frame shows the picture, every pixel as the display shows it.
bool shows_picture(const Png_Image& frame, const Png_Image& picture) {
    if (frame.width() != W || frame.height() != H) return false;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::array<uint8_t, 3> source = at(picture, x, y);
            if (at(frame, x, y) != shown(source[0], source[1], source[2])) return false;
        }
    return true;
}

// The index of the first frame from `from` on that shows the picture, or -1.
int first_picture(const std::vector<Png_Image>& frames, const Png_Image& picture, size_t from) {
    for (size_t i = from; i < frames.size(); ++i)
        if (shows_picture(frames[i], picture)) return int(i);
    return -1;
}

bool is_black(const Png_Image& frame) {
    for (size_t i = 0; i < frame.rgba().size(); i += 4)
        if (frame.rgba()[i] || frame.rgba()[i + 1] || frame.rgba()[i + 2]) return false;
    return true;
}

// The app menu marks the chosen app's name cell (column 0 for "Pictures",
// the first in name order) in yellow.
bool menu_marks_first_app(const Png_Image& frame) {
    return at(frame, 2, 2) == shown(255, 255, 0);
}

Png_Image demo_picture() {
    Png_Image picture;
    std::string error;
    EXPECT_TRUE(picture.read(DEMO_PICTURE, &error)) << error;
    EXPECT_EQ(picture.width(), W);
    EXPECT_EQ(picture.height(), H);
    return picture;
}

TEST(Demo, RunsInVirtualTimeAndTheFramesShowEachStep) {
    Demo_Run run;
    ASSERT_EQ(run.run({"--virtual"}), 0) << run.out << run.err;
    EXPECT_TRUE(run.has_line("[session] out 3: version 1.4.0")) << run.out;
    EXPECT_TRUE(run.has_line("[session] out 0: grabbed 1")) << run.out;
    EXPECT_TRUE(run.has_line("[pictures] out 0: grabbed 1")) << run.out;
    EXPECT_TRUE(run.has_line("[pictures] out 1: active 1 1")) << run.out;
    EXPECT_NE(run.err.find("frames written to " + run.frames_dir), std::string::npos) << run.err;

    const std::vector<Png_Image> frames = run.frames();
    ASSERT_GE(frames.size(), 6u);
    const Png_Image picture = demo_picture();
    // The banner first, then the picture.
    EXPECT_FALSE(is_black(frames[0]));
    EXPECT_FALSE(shows_picture(frames[0], picture));
    const int shown_at = first_picture(frames, picture, 1);
    ASSERT_GT(shown_at, 0) << "no frame shows the picture";

    // Then the grid, then the menu with the other app chosen, then that app's picture.
    size_t next = size_t(shown_at);
    while (next < frames.size() && shows_picture(frames[next], picture)) ++next;
    ASSERT_LT(next, frames.size());
    size_t menu = next;
    while (menu < frames.size() && !menu_marks_first_app(frames[menu])) ++menu;
    ASSERT_LT(menu, frames.size()) << "no frame shows the menu with Pictures chosen";
    EXPECT_GT(first_picture(frames, picture, menu), int(menu)) << "the Pictures app is not shown after the menu";
}

TEST(Demo, RunsInRealTime) {
    Demo_Run run;
    ASSERT_EQ(run.run({}), 0) << run.out << run.err;
    const std::vector<Png_Image> frames = run.frames();
    EXPECT_GE(first_picture(frames, demo_picture(), 0), 1);
}

}  // namespace
