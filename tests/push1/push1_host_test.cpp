// The Push 1 emulation end to end: zem-host loads the plug-in, an object in
// Push 1 mode receives a display sysex line as the host delivers a list,
// and the frame the simulated controller receives shows it in amber, in the
// block the line put it in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Png_Image.h"
#include "Tool_Run.h"

namespace {

constexpr int W = 960, H = 160;
constexpr int BLOCK_PITCH = 239, LINE_PITCH = 40, CHAR_PITCH = 12, FIRST_GLYPH_X = 11;
constexpr int GLYPH_W = 10, GLYPH_H = 32;
constexpr int LINE = 1, BLOCK = 2;

// Amber: red high, green about three fifths of it, no blue.
bool amber(const uint8_t* px) {
    return px[0] > 128 && px[1] > px[0] / 4 && px[1] < px[0] && px[2] < 48;
}

// Line 1: blanks, then in block 2 the all-dots glyph (code 29) and "AMBER".
std::string sysex_line() {
    std::string bytes = "p1 240 71 127 21 " + std::to_string(24 + LINE) + " 0 69 0";
    for (int i = 0; i < 68; ++i) {
        int code = ' ';
        if (i == 17 * BLOCK) code = 29;
        else if (i > 17 * BLOCK && i <= 17 * BLOCK + 5) code = "AMBER"[i - 17 * BLOCK - 1];
        bytes += " " + std::to_string(code);
    }
    return bytes + " 247\n";
}

}  // namespace

TEST(Push1_Host, ASysexLineShowsAmberInItsBlock) {
    Tool_Run run;
    const std::string frames = run.dir() + "/frames";
    const std::string script = "new p1 qor_zem Sketch \"1.0\"\n"
                               "p1 mode 1\n"
                               "p1 open\n"
                               "wait 3100\n" +
                               sysex_line() + "wait 200\n";
    ASSERT_EQ(0, run.run_script(script, {"--virtual", "--sim", frames})) << run.out << run.err;

    // The banners of the first open and of the closing frame come before
    // and after: the frame with the line is the first whose glyph corner is lit.
    const int gx = BLOCK_PITCH * BLOCK + FIRST_GLYPH_X, gy = LINE_PITCH * LINE;
    Png_Image frame;
    bool found = false;
    for (const std::string& path : Tool_Run::png_files(frames)) {
        std::string error;
        ASSERT_TRUE(frame.read(path, &error)) << path << ": " << error;
        ASSERT_EQ(W, frame.width());
        ASSERT_EQ(H, frame.height());
        found = amber(&frame.rgba()[(size_t(gy) * W + gx) * 4]);
        if (found) break;
    }
    ASSERT_TRUE(found) << "no frame shows the line";
    auto px = [&](int x, int y) { return &frame.rgba()[(size_t(y) * W + x) * 4]; };

    // The glyph's box is lit all over.
    for (int y = gy; y < gy + GLYPH_H; ++y)
        for (int x = gx; x < gx + GLYPH_W; ++x) ASSERT_TRUE(amber(px(x, y))) << x << "," << y;

    // The text after it is amber too, and nothing outside the block is.
    int text_amber = 0, elsewhere = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if (!amber(px(x, y))) continue;
            const bool in_block = y >= gy && y < gy + LINE_PITCH && x >= BLOCK_PITCH * BLOCK &&
                                  x < BLOCK_PITCH * (BLOCK + 1);
            if (!in_block) ++elsewhere;
            else if (x >= gx + CHAR_PITCH) ++text_amber;
        }
    }
    EXPECT_GT(text_amber, 100) << "the letters of AMBER";
    EXPECT_EQ(elsewhere, 0);
}
