// The demo patch through zem-host with the simulated controller: it runs
// cleanly, and the frames the controller received show the banner, the
// picture from the PNG file pixel for pixel (within the display's 5-6-5
// bits), the app menu, the Session grid with its cell colours and bars, and
// the switch back to the picture.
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

// The app menu marks the active app's name cell in yellow: column 0 for
// "Pictures", column 1 for "Session" (apps in name order).
bool menu_marks(const Png_Image& frame, int column) {
    return at(frame, column * 120 + 2, 2) == shown(255, 255, 0);
}

bool is_menu(const Png_Image& frame) {
    return menu_marks(frame, 0) || menu_marks(frame, 1);
}

// The Session layout: 8 x 10 cells of 118 x 15 pixels, 120 x 16 apart.
constexpr int PITCH_X = 120, PITCH_Y = 16, CELL_W = 118, CELL_H = 15;

// The cell's four corners show its background, and the gaps right of it
// and below it are black.
void expect_cell_background(const Png_Image& frame, int col, int row, std::array<uint8_t, 3> rgb) {
    const int x = col * PITCH_X, y = row * PITCH_Y;
    for (auto [dx, dy] : {std::pair{0, 0}, {CELL_W - 1, 0}, {0, CELL_H - 1}, {CELL_W - 1, CELL_H - 1}})
        EXPECT_EQ(at(frame, x + dx, y + dy), rgb) << "cell " << col << "," << row << " at +" << dx << ",+" << dy;
    const std::array<uint8_t, 3> black = {0, 0, 0};
    EXPECT_EQ(at(frame, x + CELL_W, y + 7), black) << "gap right of cell " << col << "," << row;
    EXPECT_EQ(at(frame, x + 60, y + CELL_H), black) << "gap below cell " << col << "," << row;
}

// A bar: the first percent of the cell's width shows its background, the
// rest (outside the text) is black.
void expect_bar(const Png_Image& frame, int col, int row, int percent, std::array<uint8_t, 3> rgb) {
    const int x = col * PITCH_X, y = row * PITCH_Y, filled = percent * CELL_W / 100;
    EXPECT_EQ(at(frame, x, y), rgb) << "bar " << col << "," << row;
    EXPECT_EQ(at(frame, x + filled - 1, y), rgb) << "bar " << col << "," << row;
    EXPECT_EQ(at(frame, x + filled, y), (std::array<uint8_t, 3>{0, 0, 0})) << "bar " << col << "," << row;
    EXPECT_EQ(at(frame, x + CELL_W - 1, y), (std::array<uint8_t, 3>{0, 0, 0})) << "bar " << col << "," << row;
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
    for (const char* line : {"[pictures] out 3: version 1.4.0", "[pictures] out 0: grabbed 1",
                             "[pictures] out 1: master 1", "[session] out 0: grabbed 1", "[session] out 1: master 0",
                             "[session] out 1: active 1 1", "[pictures] out 1: active 1 1"})
        EXPECT_TRUE(run.has_line(line)) << line << "\n" << run.out;
    EXPECT_EQ(run.out.find("error"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("frames written to " + run.frames_dir), std::string::npos) << run.err;

    const std::vector<Png_Image> frames = run.frames();
    ASSERT_GE(frames.size(), 6u);
    const Png_Image picture = demo_picture();
    // The banner first, then the picture.
    EXPECT_FALSE(is_black(frames[0]));
    EXPECT_FALSE(shows_picture(frames[0], picture));
    const int shown_at = first_picture(frames, picture, 1);
    ASSERT_GT(shown_at, 0) << "no frame shows the picture";

    // Then the menu, with Pictures chosen, then with Session chosen.
    size_t menu = size_t(shown_at);
    while (menu < frames.size() && !menu_marks(frames[menu], 0)) ++menu;
    ASSERT_LT(menu, frames.size()) << "no frame shows the menu";
    for (size_t i = size_t(shown_at); i < menu; ++i) EXPECT_TRUE(shows_picture(frames[i], picture)) << i;
    size_t chosen = menu;
    while (chosen < frames.size() && !menu_marks(frames[chosen], 1)) ++chosen;
    ASSERT_LT(chosen, frames.size()) << "the menu never marks Session";

    // The first frame of the Session grid after the menu: cell colours
    // where the layout puts the cells, and the two bars.
    size_t grid = chosen;
    while (grid < frames.size() && is_menu(frames[grid])) ++grid;
    ASSERT_LT(grid, frames.size()) << "no frame after the menu";
    const Png_Image& text = frames[grid];
    expect_cell_background(text, 0, 0, shown(255, 0, 0));
    expect_cell_background(text, 1, 0, shown(0, 0, 255));
    expect_cell_background(text, 2, 0, shown(0, 255, 0));
    expect_cell_background(text, 3, 0, shown(255, 255, 0));
    // Cells without a colour stay black.
    EXPECT_EQ(at(text, 4 * PITCH_X + 60, 7), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(at(text, 2, PITCH_Y + 1), (std::array<uint8_t, 3>{0, 0, 0}));
    expect_bar(text, 0, 3, 60, shown(0, 255, 255));
    expect_bar(text, 1, 3, 30, shown(0, 255, 255));

    // Back to Pictures through the menu.
    size_t back = grid;
    while (back < frames.size() && !menu_marks(frames[back], 0)) ++back;
    ASSERT_LT(back, frames.size()) << "the menu never marks Pictures again";
    EXPECT_GT(first_picture(frames, picture, back), int(back)) << "the Pictures app is not shown again";
}

TEST(Demo, RunsInRealTime) {
    Demo_Run run;
    ASSERT_EQ(run.run({}), 0) << run.out << run.err;
    const std::vector<Png_Image> frames = run.frames();
    EXPECT_GE(first_picture(frames, demo_picture(), 0), 1);
}

}  // namespace
