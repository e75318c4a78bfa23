// The app's picture through every loss of the display process or the
// controller, end to end, with this process's own link as the app's: the
// link follows the display process and the controller without a close or an
// open of the app's, and the display process (which has no option to wait)
// gets the controller back from the app through the sharing library.
//
// - The display process dies (kill -9) while the link shares: the link's
//   frames reach the controller itself; a display process that starts
//   again gets the controller, and the app's picture shows in its viewport.
// - The same with the new display process started 0 to 1.5 s after the
//   kill, several times each: the app always ends up shared.
// - The controller is pulled and plugged back while the link shares, and
//   the display process starts again.
// - The app opens first, and a display process starts later.
//
// Waits are bounded in app rounds (a frame and a heartbeat each), which
// end as soon as the newest frame shows what is wanted.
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
// Generous: what is waited for comes within a few rounds.
constexpr auto EVENT_WAIT = std::chrono::seconds(20);
// How often the app draws and sends a heartbeat meanwhile.
constexpr auto APP_ROUND = std::chrono::milliseconds(100);
constexpr auto NOT_ENDED = std::chrono::milliseconds(0);
const char* const GONE_LINE = "Display process gone - opening Push2 directly";
const char* const BACK_LINE = "Display process back - sharing the display";

uint16_t in_viewport(int x, int y) {
    return link_pixel(x - VIEWPORT.x, y - VIEWPORT.y);
}

bool shows_link_picture(const Sim_Frame& f) {
    return shows(f, VIEWPORT, in_viewport) && shows_daw(f, VIEWPORT);
}

bool shows_link_alone(const Sim_Frame& f) {
    return shows(f, WHOLE_DISPLAY, link_pixel);
}

class Dead_Holder : public Shared_Link {
protected:
    // One round of the app as the object goes on while it waits: it draws,
    // and it sends a heartbeat.
    void app_round() {
        link->refresh_display(picture.data());
        link->send_heartbeat();
        std::this_thread::sleep_for(APP_ROUND);
    }
    bool app_rounds_until(const std::function<bool()>& done) {
        const auto deadline = Clock::now() + EVENT_WAIT;
        while (Clock::now() < deadline) {
            app_round();
            if (done()) return true;
        }
        return false;
    }
    // Until the newest frame shows what is wanted.
    bool app_rounds_until_frame(const std::function<bool(const Sim_Frame&)>& wanted) {
        return app_rounds_until([this, &wanted] {
            const auto frame = sim.last_frame();
            return frame && wanted(*frame);
        });
    }
    // The app's picture in its viewport, shared: what the patch set and
    // the display process's picture around it.
    void share_in_viewport() {
        ASSERT_TRUE(link->is_custom()) << display->output();
        ASSERT_TRUE(link->open(false));
        link->set_m4l_viewport(0, true, VIEWPORT.x, VIEWPORT.y, VIEWPORT.w, VIEWPORT.h, 0, 0, FULLY_SHOWN);
        link->refresh_display(picture.data());
        link->send_heartbeat();
        ASSERT_TRUE(shows_link_picture(later())) << "shared";
    }
    void kill_display_process() {
        ASSERT_TRUE(display->signal(SIGKILL));
        ASSERT_EQ(display->wait(std::chrono::duration_cast<std::chrono::milliseconds>(START_WAIT)), 128 + SIGKILL);
    }
    // A display process starts; frames that arrived before it show nothing of it.
    void start_display_process_again(const std::string& output_name) {
        frames_before_start = sim.frame_count();
        start_display_process(output_name);
        ASSERT_TRUE(display->started());
    }
    // The app's picture shows through the running display process, and the link says it shares.
    void expect_shared_through_display_process() {
        EXPECT_TRUE(app_rounds_until_frame([this](const Sim_Frame& f) {
            return sim.frame_count() > frames_before_start && shows_link_picture(f);
        })) << display->output();
        EXPECT_EQ(display->wait(NOT_ENDED), -1) << "the display process ended: " << display->output();
        EXPECT_TRUE(link->is_open());
        const size_t before = out.at("info").size();
        link->dump();
        EXPECT_EQ(out.at("info").at(before), "usb_is_open: 1, shared_open: 1");
    }

    const std::vector<uint8_t> picture = link_picture();
    uint64_t frames_before_start = 0;
};

TEST_F(Dead_Holder, AppTakesTheControllerFromADeadDisplayProcessAndSharesWithTheNextOne) {
    share_in_viewport();
    kill_display_process();
    out.clear();

    EXPECT_TRUE(app_rounds_until_frame(shows_link_alone)) << "the app's own frames reach the controller";
    EXPECT_EQ(out.count("info", GONE_LINE), 1);
    EXPECT_EQ(out.at("err"), std::vector<std::string>{});
    EXPECT_TRUE(link->is_open());
    EXPECT_TRUE(sim.claimed()) << "by the app";
    out.clear();
    link->dump();
    EXPECT_EQ(out.at("info").at(0), "usb_is_open: 1, shared_open: 0");

    start_display_process_again("display-process-again.txt");
    out.clear();
    // The app's picture where the app put it, with no viewport set again.
    expect_shared_through_display_process();
    EXPECT_EQ(out.count("info", BACK_LINE), 1);
    EXPECT_EQ(out.at("err"), std::vector<std::string>{});
}

// The DAW starts its display process again soon after a crash: before the
// app has noticed, while it takes the controller, or after it has.
class Restart : public Dead_Holder, public ::testing::WithParamInterface<int> {};

TEST_P(Restart, AppEndsUpSharedWithADisplayProcessStartedAgainSoonAfterAKill) {
    constexpr int RUNS = 3;
    const auto delay = std::chrono::milliseconds(GetParam());
    share_in_viewport();
    for (int run = 0; run < RUNS; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        kill_display_process();
        const auto restart_at = Clock::now() + delay;
        while (Clock::now() < restart_at) app_round();
        start_display_process_again("display-process-" + std::to_string(run) + ".txt");
        expect_shared_through_display_process();
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Delays, Restart, ::testing::Values(0, 100, 300, 700, 1000, 1500),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "after_" + std::to_string(info.param) + "_ms";
                         });

TEST_F(Dead_Holder, AppSharesAgainWhenTheControllerComesBackAndTheDisplayProcessStartsAgain) {
    share_in_viewport();
    sim.unplug();
    EXPECT_EQ(display->wait(std::chrono::duration_cast<std::chrono::milliseconds>(START_WAIT)), 1)
        << "the display process ends with its controller: " << display->output();
    EXPECT_TRUE(app_rounds_until([this] { return !link->is_open(); })) << "nothing to share or hold";
    EXPECT_EQ(out.count("info", GONE_LINE), 1);

    sim.add_controller();
    start_display_process_again("display-process-again.txt");
    expect_shared_through_display_process();
}

// The app holds the controller itself when the DAW's display process starts.
class App_First : public Dead_Holder {
protected:
    bool display_process_at_start() const override { return false; }
};

TEST_F(App_First, AppPictureShowsThroughADisplayProcessThatStartsLater) {
    ASSERT_TRUE(link->is_custom());
    ASSERT_TRUE(link->open(false));
    EXPECT_TRUE(sim.claimed()) << "by the app";
    link->set_m4l_viewport(0, true, VIEWPORT.x, VIEWPORT.y, VIEWPORT.w, VIEWPORT.h, 0, 0, FULLY_SHOWN);
    EXPECT_TRUE(app_rounds_until_frame(shows_link_alone)) << "the app's own frames reach the controller";
    out.clear();

    start_display_process_again("display-process.txt");
    expect_shared_through_display_process();
    EXPECT_EQ(out.count("info", BACK_LINE), 1);
    EXPECT_EQ(out.at("err"), std::vector<std::string>{});
}

}  // namespace
