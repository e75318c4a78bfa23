// The display process dies (kill -9) while the link of this process shares
// the display through it: the link's next frames reach the controller, with
// no close and no open in between. A display process that starts again and
// waits for the controller gets it, and sharing starts again as at open: the
// display process's picture first, the link's in its viewport once it fades
// in.
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Fake_App.h"
#include "Push2_Frame.h"
#include "Recording_Output.h"
#include "Shared_Link.h"
#include "link/push2_usb.h"

namespace {

using namespace frame_checks;
using Clock = std::chrono::steady_clock;

constexpr Area VIEWPORT{200, 40, 320, 80};
constexpr int FULLY_SHOWN = 0;
// Generous: what is waited for comes within a heartbeat or two.
constexpr auto EVENT_WAIT = std::chrono::seconds(20);
// How often the app draws and sends a heartbeat meanwhile.
constexpr auto APP_ROUND = std::chrono::milliseconds(100);
const char* const GONE_LINE = "Display process gone - opening Push2 directly";
const char* const BACK_LINE = "Display process back - sharing the display";

uint16_t in_viewport(int x, int y) {
    return link_pixel(x - VIEWPORT.x, y - VIEWPORT.y);
}

class Dead_Holder : public Shared_Link {
protected:
    // The app goes on as the object does while it waits: it draws, and it
    // sends heartbeats, until the newest frame shows what is wanted.
    bool app_rounds_until(const std::function<bool(const Sim_Frame&)>& wanted) {
        const auto deadline = Clock::now() + EVENT_WAIT;
        while (Clock::now() < deadline) {
            link->refresh_display(picture.data());
            link->send_heartbeat();
            std::this_thread::sleep_for(APP_ROUND);
            const auto frame = sim.last_frame();
            if (frame && wanted(*frame)) return true;
        }
        return false;
    }
    bool shows_link_picture(const Sim_Frame& f) const {
        return shows(f, VIEWPORT, in_viewport) && shows_daw(f, VIEWPORT);
    }

    const std::vector<uint8_t> picture = link_picture();
};

TEST_F(Dead_Holder, AppTakesTheControllerFromADeadDisplayProcessAndSharesWithTheNextOne) {
    ASSERT_TRUE(link->is_custom()) << display->output();
    ASSERT_TRUE(link->open(false));
    link->set_m4l_viewport(0, true, VIEWPORT.x, VIEWPORT.y, VIEWPORT.w, VIEWPORT.h, 0, 0, FULLY_SHOWN);
    link->refresh_display(picture.data());
    link->send_heartbeat();
    ASSERT_TRUE(shows_link_picture(later())) << "shared";

    ASSERT_TRUE(display->signal(SIGKILL));
    ASSERT_EQ(display->wait(std::chrono::duration_cast<std::chrono::milliseconds>(START_WAIT)), 128 + SIGKILL);
    out.clear();

    EXPECT_TRUE(app_rounds_until([](const Sim_Frame& f) { return shows(f, WHOLE_DISPLAY, link_pixel); }))
        << "the app's own frames reach the controller";
    EXPECT_EQ(out.count("info", GONE_LINE), 1);
    EXPECT_EQ(out.at("err"), std::vector<std::string>{});
    EXPECT_TRUE(link->is_open());
    EXPECT_TRUE(sim.claimed()) << "by the app";
    out.clear();
    link->dump();
    EXPECT_EQ(out.at("info").at(0), "usb_is_open: 1, shared_open: 0");

    display = std::make_unique<Child_Process>(
        std::vector<std::string>{DISPLAY_PROCESS_PATH, "--wait-claim", "60000"}, child_env(true),
        path("display-process-again.txt"));
    ASSERT_TRUE(display->started());
    out.clear();
    // As at open: the display process's picture alone until the app's fades in.
    EXPECT_TRUE(app_rounds_until([](const Sim_Frame& f) { return shows_daw(f); })) << display->output();
    EXPECT_EQ(out.count("info", BACK_LINE), 1);
    EXPECT_EQ(out.at("err"), std::vector<std::string>{});
    link->set_m4l_viewport_fade(0, FULLY_SHOWN);
    EXPECT_TRUE(app_rounds_until([this](const Sim_Frame& f) { return shows_link_picture(f); }))
        << display->output();
    out.clear();
    link->dump();
    EXPECT_EQ(out.at("info").at(0), "usb_is_open: 1, shared_open: 1");
}

}  // namespace
