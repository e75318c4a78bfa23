// refresh_display, the one place where a frame is chosen: its decision over
// the link, the periodic flag, the arguments, what was drawn, the active
// flag, the app menu and the banner, and what the controller receives.
#include "Engine_Test.h"
#include "text/Text_Matrix.h"

namespace {

// The fill value passed at SetUp is this pixel with its bytes swapped, so pixel(0, 0) of a sent
// frame reads back 0x4321.
constexpr uint16_t PICTURE = 0x4321;

// Which picture one refresh should deliver to the controller, if any.
enum class Sent { Nothing, App, Menu, Banner };

// Each row sets up state, calls refresh_display once, and checks the result and the frame. In the
// "periodic_message" row the engine is periodic but the call is not from the timer, so nothing is
// sent and the result is false. In "periodic_timer_without_update" on_timer holds but do_update is
// false, so nothing is sent either. In "message", force alone sends the app picture and returns
// true. In "banner_over_menu" the banner wins over the shown menu.
struct Refresh_Case {
    const char* label;
    // State before the call.
    bool link_open, periodic, drew, dirty_cell, active, menu, banner;
    // Arguments.
    bool on_timer, do_update, force;
    // Outcome.
    bool result;
    Sent sent;
};

class Refresh_Decision : public Engine_Test, public ::testing::WithParamInterface<Refresh_Case> {
protected:
    // The instance goes to Text mode and its own buffer is filled with PICTURE. One refresh then
    // sends it, so each case starts with nothing pending.
    void SetUp() override {
        Engine_Test::SetUp();
        app = &open_app("Refresh");
        engine = app->engine.get();
        inst = engine->get_instance(0);
        inst->mode(Mode::Text, false);
        inst->fill_display_buf(Lumadeck_Instance::OWN_MODE, ((PICTURE & 0xFF) << 8) | (PICTURE >> 8), false);
        // Whatever was drawn so far has gone out.
        one_frame([&] { engine->refresh_display(false, true, false); });
    }
    // The buffer the instance renders in its own mode. A sent app frame must match it byte for
    // byte.
    uint8_t* app_picture() {
        return inst->get_display_buf_to_render(Lumadeck_Instance::OWN_MODE, Lumadeck_Instance::CURRENT_BUFFER, false);
    }

    Fake_App* app = nullptr;
    Lumadeck* engine = nullptr;
    Lumadeck_Instance* inst = nullptr;
};

TEST_P(Refresh_Decision, ResultAndFrame) {
    const Refresh_Case& c = GetParam();
    // Any frame sent while preparing the case, for example by show_menu, goes out before the frame
    // count is taken. Only the refresh's own frame is counted.
    if (c.menu) manager->show_menu(true);
    if (c.dirty_cell) {
        Text_Cell* cell = inst->get_matrix(0)->get_cell(1, 1);
        cell->text = "X";
        cell->dirty = true;
    }
    inst->display_updated = c.drew;
    engine->on_timer = c.periodic;
    engine->active = c.active;
    if (c.banner) engine->banner_time = Lumadeck::BANNER_SECONDS;
    // The link is closed after all other preparation, so the earlier steps still run on an open
    // link.
    if (!c.link_open) manager->get_USB()->close();

    const uint64_t before = sim.frame_count();
    EXPECT_EQ(engine->refresh_display(c.on_timer, c.do_update, c.force), c.result);
    const uint64_t received = sim.frame_count() - before;

    // A single refresh sends at most one frame.
    ASSERT_EQ(received, c.sent == Sent::Nothing ? 0u : 1u);
    if (c.sent == Sent::Nothing) return;
    const std::vector<uint8_t> shown = sim.last_frame()->pixels;
    switch (c.sent) {
    case Sent::App:
        EXPECT_TRUE(same_block(shown, app_picture()));
        EXPECT_EQ(pixel(shown, 0, 0), PICTURE);
        break;
    case Sent::Menu:
        EXPECT_TRUE(same_block(shown, manager->menu()->get_display_buf_to_render(
                                          Lumadeck_Instance::OWN_MODE, Lumadeck_Instance::CURRENT_BUFFER, false)));
        EXPECT_NE(pixel(shown, 0, 0), PICTURE);
        break;
    case Sent::Banner: EXPECT_EQ(shown, banner()); break;
    case Sent::Nothing: break;
    }
    // Nothing is left pending from this refresh.
    EXPECT_FALSE(bool(inst->display_updated));
}

// link_open, periodic, drew, dirty_cell, active, menu, banner | on_timer, do_update, force | result, sent
INSTANTIATE_TEST_SUITE_P(
    Table, Refresh_Decision,
    ::testing::Values(
        Refresh_Case{"closed_link", false, false, true, false, true, false, false, false, true, true, false,
                     Sent::Nothing},
        Refresh_Case{"message", true, false, false, false, true, false, false, false, false, false, true, Sent::App},
        Refresh_Case{"message_update_nothing_drawn", true, false, false, false, true, false, false, false, true, false,
                     false, Sent::Nothing},
        Refresh_Case{"message_update_drawn", true, false, true, false, true, false, false, false, true, false, true,
                     Sent::App},
        Refresh_Case{"message_forced_nothing_drawn", true, false, false, false, true, false, false, false, true, true,
                     true, Sent::App},
        Refresh_Case{"periodic_message", true, true, true, false, true, false, false, false, false, false, false,
                     Sent::Nothing},
        Refresh_Case{"periodic_timer_without_update", true, true, true, false, true, false, false, true, false, false,
                     false, Sent::Nothing},
        Refresh_Case{"periodic_timer_drawn", true, true, true, false, true, false, false, true, true, false, true,
                     Sent::App},
        Refresh_Case{"periodic_timer_text_drawn", true, true, false, true, true, false, false, true, true, false, true,
                     Sent::App},
        Refresh_Case{"periodic_timer_nothing_drawn", true, true, false, false, true, false, false, true, true, false,
                     false, Sent::Nothing},
        Refresh_Case{"periodic_message_forced", true, true, false, false, true, false, false, false, false, true,
                     true, Sent::App},
        Refresh_Case{"inactive", true, false, true, false, false, false, false, false, false, false, true,
                     Sent::Nothing},
        Refresh_Case{"menu", true, false, false, false, true, true, false, false, false, false, true, Sent::Menu},
        Refresh_Case{"banner", true, false, false, false, true, false, true, false, false, false, true, Sent::Banner},
        Refresh_Case{"banner_over_menu", true, false, false, false, true, true, true, false, true, true, true,
                     Sent::Banner}),
    [](const ::testing::TestParamInfo<Refresh_Case>& info) { return std::string(info.param.label); });

class Refresh : public Engine_Test {};

// With no master, menu() is nullptr, and show_menu(true) sends the app's own picture instead. The
// pixel goes into the Matrix buffer because an app without a layout starts in Matrix mode. The
// menu is hidden at the end so no state is left behind.
TEST_F(Refresh, MenuWithoutMenuInstanceFallsBackToTheAppPicture) {
    Fake_App& app = open_app("Fallback");
    Lumadeck_Instance* inst = app.engine->get_instance(0);
    put_pixel(inst->get_display_buf(Mode::Matrix, 0), 3, 3, 0x001F);
    // No master: no menu.
    manager->set_master(nullptr, false);
    ASSERT_EQ(manager->menu(), nullptr);
    const std::vector<uint8_t> shown = one_frame([&] { manager->show_menu(true); });
    EXPECT_EQ(pixel(shown, 3, 3), 0x001F);
    manager->show_menu(false);
}

// Slot 0 is emptied, and the link's banner buffer is blanked and given one green pixel so the sent
// frame can be recognised as that buffer. The forced refresh still returns true.
TEST_F(Refresh, WithoutInstanceInTheActiveSlotTheLinkSendsItsBannerBuffer) {
    Fake_App& app = open_app("Empty");
    ASSERT_TRUE(app.engine->destroy_instance(0));
    std::memset(manager->get_USB()->banner_buf(), 0, Push2_Frame::BLOCK_BYTES);
    put_pixel(manager->get_USB()->banner_buf(), 7, 7, 0x07E0);
    const std::vector<uint8_t> shown = one_frame([&] { EXPECT_TRUE(app.engine->refresh_display(false, false, true)); });
    EXPECT_EQ(pixel(shown, 7, 7), 0x07E0);
}

// With log at 0 the refresh writes no "Updating P2" line. With log set to 1, each of the three
// detailed lines appears exactly once. The earlier refresh has already sent the picture, so the
// second one reports "updated: 0".
TEST_F(Refresh, DetailedLinesOnlyWithLogRender) {
    Fake_App& app = open_app("Logged");
    app.engine->refresh_display(true, true, true);
    EXPECT_EQ(app.out.count("info", "Updating P2"), 0);
    app.log = 1;
    app.engine->refresh_display(true, true, true);
    EXPECT_EQ(app.out.count("info", "Updating P2: updated: 0, force: 1"), 1);
    EXPECT_EQ(app.out.count("trace", "refresh_display: show_menu: 0"), 1);
    EXPECT_EQ(app.out.count("debug", "update_matrixes: timer: 1, force: 0"), 1);
}

}  // namespace
