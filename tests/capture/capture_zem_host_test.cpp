// End to end: the qor_zem plug-in in zem-host on the simulated controller,
// an app with the "Capture" layout tracking a window of the DAW on an X
// server of the test's own, and the frame the display receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Png_Image.h"
#include "Png_Writer.h"
#include "Push2_Frame.h"
#include "Tool_Run.h"
#include "X_Test_Client.h"
#include "Xvfb_Server.h"

namespace {

constexpr int W = Push2_Frame::WIDTH;
constexpr int H = Push2_Frame::HEIGHT;
constexpr uint32_t RED = 0xFF0000, BLUE = 0x0000FF;

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The last frame the app drew: the one before the closing frame that the
// end of the script sends (the banner, at the process's first close).
std::string last_app_frame(const std::string& dir) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".png") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files.size() < 2 ? std::string() : files[files.size() - 2];
}

uint32_t rgb_at(const Png_Image& picture, int x, int y) {
    const uint8_t* p = &picture.rgba()[(size_t(y) * picture.width() + x) * 4];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// zem-host with the plug-in, in virtual time, on the simulated controller;
// the script is written beside a black 960 x 160 picture, blank.png.
class Capture_Zem_Host : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.is_running());
        ASSERT_TRUE(client.is_open());
        const std::vector<uint8_t> black(size_t(W) * H * 3, 0);
        ASSERT_TRUE(Png_Writer::write_rgb(run.dir() + "/blank.png", black.data(), W, H));
    }
    // Runs the script; true when zem-host ended well and a frame was written.
    bool run_script(const std::string& text) {
        const std::string script = run.dir() + "/script.txt";
        std::ofstream(script) << text;
        const std::string frames = run.dir() + "/frames";
        if (run.run({"--plugin", QOR_ZEM_PATH, "--virtual", "--sim", frames, script}) != 0) return false;
        std::string error;
        return picture.read(last_app_frame(frames), &error) && picture.width() == W && picture.height() == H;
    }
    bool printed(const std::string& line) const { return has_line(run.lines(), line); }

    Xvfb_Server server{1920, 1080, 24};
    X_Test_Client client;
    Tool_Run run;
    Png_Image picture;  // the app's last frame
};

TEST_F(Capture_Zem_Host, ATrackedWindowShowsScaledOnTheDisplay) {
    // The DAW's window, its right half covered by another program's window.
    Window_Spec live;
    live.x = 300, live.y = 200, live.w = 480, live.h = 80, live.rgb = RED;
    live.net_wm_name = "Set 1 - Arrangement", live.res_name = "live", live.res_class = "Live";
    client.create(live);
    Window_Spec cover;
    cover.x = 540, cover.y = 200, cover.w = 240, cover.h = 80, cover.rgb = BLUE;
    client.create(cover);

    ASSERT_TRUE(run_script("new c qor_zem Capture\n"
                           "c open\n"
                           "wait 3000\n"  // past the banner of the first open
                           "png cap blank.png\n"
                           "c capture 0 0 0 480 80 1.0 cap Arrangement\n"
                           "c matrix cap\n"
                           "wait 200\n"))
        << run.out << run.err;
    EXPECT_TRUE(printed("[c] out 0: capture size 480 80")) << run.out;
    EXPECT_TRUE(printed("[c] out 0: capture tracking 1")) << run.out;
    EXPECT_TRUE(printed("[c] post: track: xx: 300, yy: 200, ww: 480, hh: 80, scale: 1.0")) << run.out;
    // 480 x 80 doubled: the red half on the left, the blue half on the right.
    for (int y : {0, 80, H - 1}) {
        for (int x : {0, 200, 460}) EXPECT_EQ(rgb_at(picture, x, y), RED) << x << "," << y;
        for (int x : {500, 700, W - 1}) EXPECT_EQ(rgb_at(picture, x, y), BLUE) << x << "," << y;
    }
}

TEST_F(Capture_Zem_Host, GrabShowsTheScreensCorner) {
    Window_Spec corner;
    corner.w = W, corner.h = H, corner.rgb = BLUE;
    client.create(corner);
    ASSERT_TRUE(run_script("new c qor_zem Capture\n"
                           "c open\n"
                           "wait 3000\n"
                           "c grab\n"
                           "wait 200\n"))
        << run.out << run.err;
    EXPECT_EQ(run.out.find("capture"), std::string::npos) << run.out;
    EXPECT_EQ(rgb_at(picture, 10, 40), BLUE);
    EXPECT_EQ(rgb_at(picture, W - 10, H - 10), BLUE);
}

}  // namespace
