// A controller pulled out and plugged back while an app runs: what the app
// draws meanwhile is kept, `open` answers whether it got the controller, and
// the open that does shows the kept picture on the controller that is back.
// A replug too fast for any frame to notice is found by the next open, of
// whichever app.
#include <thread>

#include "AtomList.h"
#include "Engine_Test.h"

namespace {

constexpr uint16_t BEFORE = 0x001F;     // red: shown before the unplug
constexpr uint16_t MEANWHILE = 0x07E0;  // green: drawn while the controller is away
const char* const LOST_LINE = "Lost Push2 - it may have been unplugged - -4: LIBUSB_ERROR_NO_DEVICE";

// fill takes the pixel value with its bytes swapped.
int fill_value(uint16_t pixel) {
    return ((pixel & 0xFF) << 8) | (pixel >> 8);
}

struct Loss_Case {
    const char* name;
    long async;
    // The app draws while the controller is away, so that a send finds it
    // gone; otherwise the frame of the first open after the replug does.
    bool draws_meanwhile;
};

class Controller_Loss : public Engine_Test, public ::testing::WithParamInterface<Loss_Case> {};

TEST_P(Controller_Loss, OpenAfterTheLossShowsTheKeptPicture) {
    const Loss_Case& c = GetParam();
    Fake_App& app = make_app("Unplugged");
    app.async = c.async;
    manager->first_open = false;
    ASSERT_TRUE(app.open());
    one_frame([&] { app.engine->fill(0, fill_value(BEFORE)); });

    sim.unplug();
    if (c.draws_meanwhile) {
        AtomList words;
        for (const char* w : {"0", "0", "kept"}) words.push(w);
        app.engine->fill(0, fill_value(MEANWHILE));
        app.engine->text(0, words, false);
        EXPECT_FALSE(app.open()) << "the controller is not back";
    }
    sim.add_controller();
    // Idle, the link has not noticed yet; the open finds the handle gone and
    // takes the controller that is back.
    EXPECT_EQ(manager->get_USB()->is_open(), !c.draws_meanwhile);
    const std::vector<uint8_t> shown = one_frame([&] { EXPECT_TRUE(app.open()); });

    EXPECT_EQ(app.out.count("err", LOST_LINE), 1);
    EXPECT_TRUE(sim.claimed());
    Lumadeck_Instance* inst = app.engine->get_instance(0);
    EXPECT_TRUE(same_block(shown, inst->get_display_buf_to_render(Lumadeck_Instance::OWN_MODE,
                                                                  Lumadeck_Instance::CURRENT_BUFFER, false)));
    EXPECT_EQ(pixel(shown, Push2_Frame::WIDTH - 1, Push2_Frame::HEIGHT - 1), c.draws_meanwhile ? MEANWHILE : BEFORE);
}

INSTANTIATE_TEST_SUITE_P(Modes, Controller_Loss,
                         ::testing::Values(Loss_Case{"sync_draws_meanwhile", 0, true},
                                           Loss_Case{"async_draws_meanwhile", 1, true},
                                           Loss_Case{"sync_idle_meanwhile", 0, false},
                                           Loss_Case{"async_idle_meanwhile", 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Pulled and plugged back within 50 ms while nothing is drawn; then an app
// that is not the one shown opens. It gets the controller that is back, and
// the shown app's next refresh reaches it with no other open.
class Fast_Replug : public Engine_Test, public ::testing::WithParamInterface<long> {};

TEST_P(Fast_Replug, IsFoundByTheOpenOfAnotherApp) {
    Fake_App& shown_app = make_app("Shown");
    Fake_App& other = make_app("Other");
    shown_app.async = other.async = GetParam();
    manager->first_open = false;
    ASSERT_TRUE(shown_app.open());
    one_frame([&] { shown_app.engine->fill(0, fill_value(BEFORE)); });

    sim.unplug();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sim.add_controller();
    EXPECT_TRUE(no_frame([&] { EXPECT_TRUE(other.open()) << "grabbed 1: the controller is back"; }))
        << "the other app's picture is not the one shown";

    EXPECT_TRUE(sim.claimed()) << "the open took the controller that is back";
    EXPECT_EQ(other.out.count("err", LOST_LINE) + shown_app.out.count("err", LOST_LINE), 1);
    const std::vector<uint8_t> frame =
        one_frame([&] { EXPECT_TRUE(shown_app.engine->refresh_display(false, true, true)); });
    EXPECT_EQ(pixel(frame, 0, 0), BEFORE);
}

INSTANTIATE_TEST_SUITE_P(Modes, Fast_Replug, ::testing::Values(0L, 1L),
                         [](const auto& info) { return std::string(info.param ? "async" : "sync"); });

}  // namespace
