// Virtual time gives the frames real time gives: a script in which two
// clocks of the real plug-in come due at the same moment shows the same
// pictures in both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Png_Image.h"
#include "Tool_Run.h"

namespace {

constexpr int W = 960, H = 160;

// The object is made at 0 and opened at 1000: the banner's countdown runs
// on the 1000 ms clock started at the making and ends at its tick at 3000,
// where the refresh clock (every 1500 ms, also from the making) is due
// too. The banner clock was armed first, so in real time it runs first:
// the banner ends, and the refresh then sends the text written at 2500.
const char* const TIE_SCRIPT =
    "new a qor_zem Session \"1.0\"\n"
    "wait 1000\n"
    "a open\n"
    "wait 1500\n"
    "a text 0 0 Hello\n"
    "wait 1000\n";

// The frames of a run, a picture that repeats the one before it left out.
std::vector<std::vector<uint8_t>> distinct_frames(const std::string& dir) {
    std::vector<std::vector<uint8_t>> frames;
    for (const std::string& file : Tool_Run::png_files(dir)) {
        Png_Image png;
        std::string error;
        EXPECT_TRUE(png.read(file, &error)) << file << ": " << error;
        if (frames.empty() || frames.back() != png.rgba()) frames.push_back(png.rgba());
    }
    return frames;
}

bool inked(const std::vector<uint8_t>& rgba, int x, int y, int w, int h) {
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col) {
            const uint8_t* px = &rgba[(size_t(row) * W + col) * 4];
            if (px[0] || px[1] || px[2]) return true;
        }
    return false;
}

std::vector<std::vector<uint8_t>> run_tie_script(const std::vector<std::string>& time) {
    Tool_Run run;
    const std::string frames = run.dir() + "/frames";
    std::vector<std::string> options = time;
    options.insert(options.end(), {"--sim", frames});
    EXPECT_EQ(0, run.run_script(TIE_SCRIPT, options)) << run.out << run.err;
    return distinct_frames(frames);
}

}  // namespace

TEST(Clock_Tie, VirtualTimeShowsTheFramesOfRealTime) {
    const std::vector<std::vector<uint8_t>> real = run_tie_script({});
    const std::vector<std::vector<uint8_t>> virtual_time = run_tie_script({"--virtual"});
    // The banner, the grid with the text (before the script's end at 3500),
    // and the banner again as the closing frame.
    ASSERT_EQ(real.size(), 3u);
    EXPECT_EQ(real.front(), real.back());
    EXPECT_TRUE(inked(real[1], 0, 0, 118, 15)) << "no text in cell 0 0";
    EXPECT_FALSE(inked(real[1], 0, 16, W, H - 16)) << "the grid's empty rows are not black";
    EXPECT_TRUE(virtual_time == real) << "virtual time shows " << virtual_time.size() << " pictures";
}
