// Text in the cells of the "Session" layout end to end: zem-host loads the
// real plug-in, and the frames of the simulated controller show what a user
// reads on the display.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Png_Image.h"
#include "Tool_Run.h"

namespace {

constexpr int W = 960;
// The layout's grid: 8 x 10 cells over the display, one pixel between rows
// and two between columns.
constexpr int CELL_W = 118, CELL_H = 15, PITCH_X = 120, PITCH_Y = 16;

// A cell's pixels, row by row.
std::vector<uint8_t> cell_pixels(const Png_Image& frame, int col, int row) {
    std::vector<uint8_t> pixels;
    for (int y = row * PITCH_Y; y < row * PITCH_Y + CELL_H; ++y) {
        const uint8_t* line = &frame.rgba()[(size_t(y) * W + col * PITCH_X) * 4];
        pixels.insert(pixels.end(), line, line + CELL_W * 4);
    }
    return pixels;
}

bool inked(const std::vector<uint8_t>& pixels) {
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i] || pixels[i + 1] || pixels[i + 2]) return true;
    return false;
}

}  // namespace

// Under each text, in the row below, the same text with a blank where it
// has an underscore (as wide in the cells' monospaced font): the two must
// not read the same.
TEST(Session_Text, UnderscoresShowInTheCells) {
    const std::vector<std::string> texts = {"after_replug", "gjpqy_", "_x_", "A_B"};
    std::string script = "new s qor_zem Session \"1.0\"\ns open\nwait 3100\ns text";
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string blanked = texts[i];
        std::replace(blanked.begin(), blanked.end(), '_', ' ');
        script += " " + std::to_string(i) + " 2 " + texts[i] + " " + std::to_string(i) + " 3 \"" + blanked + "\"";
    }
    script += "\ns bang\nwait 200\n";
    Tool_Run run;
    const std::string frames = run.dir() + "/frames";
    ASSERT_EQ(0, run.run_script(script, {"--virtual", "--sim", frames})) << run.out << run.err;

    // The last frame that shows the grid: text in a cell, an empty cell black
    // (the closing frame comes after it).
    Png_Image frame;
    bool found = false;
    std::vector<std::string> files = Tool_Run::png_files(frames);
    for (auto it = files.rbegin(); it != files.rend() && !found; ++it) {
        std::string error;
        ASSERT_TRUE(frame.read(*it, &error)) << *it << ": " << error;
        found = inked(cell_pixels(frame, 0, 2)) && !inked(cell_pixels(frame, 5, 5));
    }
    ASSERT_TRUE(found) << "no frame shows the texts";
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_TRUE(cell_pixels(frame, int(i), 2) != cell_pixels(frame, int(i), 3)) << texts[i] << " reads as blanked";
}
