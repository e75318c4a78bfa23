// The controller link of this process shares the display with the stand-in
// display process through the built library: the link's picture in its
// viewport and the display process's outside it, all 64 fade steps, the
// picture kept alive by heartbeats and dropped when they stop, and the
// display process's picture alone again after the link closes; a display
// process that dies with the controller open leaves it to the link.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

#include "Fake_App.h"
#include "Push2_Frame.h"
#include "Recording_Output.h"
#include "Shared_Link.h"
#include "Shared_File.h"
#include "Zem_Handshake.h"
#include "link/Zem_Library.h"
#include "link/push2_usb.h"

namespace {

using namespace frame_checks;

// The viewport and the point of the link's picture shown at its corner.
constexpr Area VIEWPORT{200, 40, 320, 80};
constexpr int XO = 100, YO = 20;
// A display line the viewport leaves to the display process.
constexpr int CLEAN_LINE = 0;

// What shows at display pixel (x, y) inside the viewport.
uint16_t in_viewport(int x, int y) {
    return link_pixel(x - VIEWPORT.x + XO, y - VIEWPORT.y + YO);
}

class Link_Share : public Shared_Link {
protected:
    bool shows_link_picture(const Sim_Frame& f) const {
        return shows(f, VIEWPORT, in_viewport) && shows_daw(f, VIEWPORT);
    }
};

TEST_F(Link_Share, PictureInTheViewportFadedInSixtyFourStepsKeptAliveByHeartbeats) {
    EXPECT_TRUE(shows_daw(later(1))) << "the display process's picture alone";

    ASSERT_TRUE(link->is_custom()) << display->output();
    EXPECT_EQ(link->version, Zem_Handshake::VERSION);
    ASSERT_TRUE(link->open(false));
    EXPECT_EQ(out.at("err"), std::vector<std::string>{});
    EXPECT_TRUE(shows_daw(later())) << "opened with the fade at 63: the display process's picture";

    const std::vector<uint8_t> picture = link_picture();
    link->set_m4l_viewport(0, true, VIEWPORT.x, VIEWPORT.y, VIEWPORT.w, VIEWPORT.h, XO, YO, 0);
    link->refresh_display(picture.data());
    EXPECT_TRUE(shows_link_picture(later()));

    out.clear();
    link->dump();
    const std::vector<std::string> info = out.at("info");
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(info[0], "usb_is_open: 1, shared_open: 1");
    EXPECT_EQ(info[1], "custom: 1, version: 1.3.0");
    const std::string record = "open: 1, num_instances: 1, use_zem: 1, fade: 0, chroma: -1, store_rendered: 0, "
                               "viewport: x: 200, y: 40, w: 320, h: 80, x_offs: 100, y_offs: 20, count: ";
    EXPECT_EQ(info[2].substr(0, record.size()), record);

    for (int step = 0; step < 64; ++step) {
        SCOPED_TRACE("fade " + std::to_string(step));
        link->set_m4l_viewport_fade(0, step);
        link->send_heartbeat();
        const Sim_Frame f = later();
        EXPECT_TRUE(shows_daw(f, VIEWPORT));
        if (step == 63) {
            EXPECT_TRUE(shows_daw(f)) << "63 leaves the display process's picture";
        } else {
            EXPECT_EQ(fade_share(f, VIEWPORT, in_viewport, step, Daw_Line(f, CLEAN_LINE)), 1.0);
        }
    }

    // Without refreshes or heartbeats the picture stays for a while, then
    // the display process's picture comes back; a heartbeat brings it again.
    link->set_m4l_viewport_fade(0, 0);
    link->send_heartbeat();
    ASSERT_TRUE(shows_link_picture(later()));
    int frames_with_picture = 0;
    while (shows_link_picture(later(1)) && frames_with_picture < 5000) ++frames_with_picture;
    EXPECT_GT(frames_with_picture, 100) << "5000 transfers are about 238 frames";
    EXPECT_LT(frames_with_picture, 5000);
    EXPECT_TRUE(shows_daw(later()));
    link->send_heartbeat();
    EXPECT_TRUE(shows_link_picture(later()));

    EXPECT_TRUE(link->close());
    EXPECT_FALSE(link->is_open());
    EXPECT_TRUE(shows_daw(later())) << "sharing stopped";
}

// A display process that dies with the controller open leaves no claim on
// it behind: the link takes the controller itself and its picture shows.
TEST_F(Link_Share, AfterTheDisplayProcessDiedTheLinkTakesTheControllerItself) {
    ASSERT_TRUE(link->is_custom()) << display->output();
    ASSERT_TRUE(display->signal(SIGKILL));
    ASSERT_EQ(display->wait(std::chrono::duration_cast<std::chrono::milliseconds>(START_WAIT)), 128 + SIGKILL);

    ASSERT_NO_FATAL_FAILURE(expect_link_takes_the_controller());
    EXPECT_TRUE(link->close());
}

}  // namespace

namespace {

// The built library in a process that cannot use the shared file (here a
// folder stands in its place): accepted, but every call does nothing, the
// record is null and the dump says so; the link does not share.
TEST(Link_Without_Record, AcceptedLibraryDoesNothingAndTheDumpSaysSo) {
    char pattern[] = "/tmp/zem-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    setenv(Shared_File::PATH_VARIABLE, folder.c_str(), 1);
    setenv(Zem_Library::PATH_VARIABLE, ZEM_LIBRARY_PATH, 1);
    Sim_Controller sim;
    ASSERT_TRUE(sim.ok());
    Recording_Output out;
    Fake_Master master;
    master.live_master = true;
    {
        Push2_USB link(&out);
        link.set_master(&master, &out);
        ASSERT_TRUE(link.is_custom());

        EXPECT_FALSE(link.open(false)) << "nothing to share, no controller to take";
        link.set_m4l_viewport(0, true, 0, 0, 960, 160, 0, 0, 0);
        link.set_use_zem(true);
        link.send_heartbeat();
        out.clear();
        link.dump();

        EXPECT_EQ(out.at("info"), (std::vector<std::string>{"usb_is_open: 0, shared_open: 0",
                                                            "custom: 1, version: 1.3.0",
                                                            "libusb_zem_get_state: no shared record"}));
    }
    setenv(Shared_File::PATH_VARIABLE, "", 1);  // see e2e_main.cpp
    setenv(Zem_Library::PATH_VARIABLE, "", 1);
    rmdir(folder.c_str());
}

}  // namespace
