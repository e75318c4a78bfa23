// The display engine and the instance manager on a link whose library is
// accepted, in virtual time: the viewport calls that reach the library when
// the banner shows, fades out over 64 steps and gives way to the app's
// viewport, and when the app menu comes and goes.
#include <memory>

#include "Binding_Test.h"
#include "apps/Instance_Manager.h"
#include "engine/Lumadeck_Instance.h"
#include "host_driver.h"

namespace {

constexpr int K = Record_Value::UNCHANGED;

Lines viewport_calls(const Lines& calls) {
    Lines out;
    for (const std::string& c : calls)
        if (c.rfind("viewport(", 0) == 0 || c.rfind("use_shared_buffer(", 0) == 0) out.push_back(c);
    return out;
}

Lines full_screen(int app) {
    return {viewport_call(-1, 0, K, K, K, K, K, K, K), viewport_call(app, 1, 0, 0, 960, 160, 0, 0, K)};
}

class Engine_Sharing : public Binding_Test {
protected:
    void SetUp() override {
        Binding_Test::SetUp();
        host_set_virtual_time(1);
        use_library(fake("zem_130"));
        fake_zem::set_push2_open({1});
        manager = std::make_unique<Instance_Manager>(nullptr, &out);
        Instance_Manager::set_instance(manager.get());
        app = std::make_unique<Fake_App>("Share");
        app->live_master = true;
    }
    void TearDown() override {
        app.reset();
        manager.reset();
        Binding_Test::TearDown();
    }
    Lumadeck& engine() { return *app->engine; }
    // An app under the DAW with the sharing library in use; the fixture's
    // own app goes first, so that the group starts empty.
    std::unique_ptr<Fake_App> live_app(const std::string& name) {
        app.reset();
        manager->first_open = false;
        auto live = std::make_unique<Fake_App>(name, "1.0", true);
        live->live_master = true;
        return live;
    }

    std::unique_ptr<Instance_Manager> manager;
    std::unique_ptr<Fake_App> app;
};

TEST_F(Engine_Sharing, BannerFadesOutInSixtyFourStepsThenTheAppsViewportReturns) {
    ASSERT_TRUE(app->open());
    Lines expected = {viewport_call(0, 1, K, K, K, K, K, K, 63), "use_shared_buffer(1)",
                      viewport_call(0, 1, K, K, K, K, K, K, K)};
    for (const std::string& c : full_screen(0)) expected.push_back(c);
    EXPECT_EQ(viewport_calls(fake_zem::take()), expected);
    EXPECT_GE(fake_zem::frames_filled(), 1) << "the banner went to the library";
    EXPECT_EQ(sim.stats().urbs, 0u);

    engine().update_timers();  // the banner's first second
    EXPECT_EQ(viewport_calls(fake_zem::take()), Lines{});
    engine().update_timers();  // its last second: the fade begins
    host_advance(63 * Lumadeck::FADE_STEP_MS);

    expected.clear();
    for (int step = 0; step < Lumadeck::FADE_STEPS; ++step) {
        for (const std::string& c : full_screen(0)) expected.push_back(c);
        expected.push_back(viewport_call(0, 1, K, K, K, K, K, K, step));
    }
    // The app's own viewport (all of the display, no fade), shown fully.
    expected.push_back(viewport_call(-1, 0, K, K, K, K, K, K, K));
    expected.push_back(viewport_call(0, 1, 0, 0, 960, 160, 0, 0, -1));
    expected.push_back(viewport_call(0, 1, K, K, K, K, K, K, 0));
    EXPECT_EQ(viewport_calls(fake_zem::take()), expected);
    EXPECT_EQ(int(engine().banner_time), 0);
    host_advance(100);
    EXPECT_EQ(viewport_calls(fake_zem::take()), Lines{}) << "the fade clock has stopped";
}

TEST_F(Engine_Sharing, MenuShowsFullScreenAndRestoresTheAppsViewport) {
    manager->first_open = false;
    ASSERT_TRUE(app->open());
    fake_zem::take();

    engine().set_m4l_viewport(0, true, 100, 20, 200, 100, 10, 6, 3);
    EXPECT_EQ(fake_zem::take(), Lines{viewport_call(0, 1, 100, 20, 200, 100, 10, 6, 3)});

    manager->show_menu(true);
    EXPECT_EQ(viewport_calls(fake_zem::take()), full_screen(0));
    // Under the menu the app's changes are kept for later, not sent.
    engine().set_m4l_viewport(0, true, 120, K, K, K, K, K, K);
    EXPECT_EQ(fake_zem::take(), Lines{});

    manager->show_menu(false);
    EXPECT_EQ(viewport_calls(fake_zem::take()),
              (Lines{viewport_call(-1, 0, K, K, K, K, K, K, K), viewport_call(0, 1, 120, 20, 200, 100, 10, 6, 3)}));

    engine().close_m4l_viewport(0);
    EXPECT_EQ(fake_zem::take(), Lines{viewport_call(0, 0, K, K, K, K, K, K, K)});
}

// The display process went and the controller with it: a viewport the app
// sets meanwhile is the one it gets when a display process holds the
// controller again.
TEST_F(Engine_Sharing, AViewportSetWhileTheLinkLooksForItsWayBackShowsOnceItIsBack) {
    manager->first_open = false;
    ASSERT_TRUE(app->open());
    Push2_USB& link = *manager->get_USB();
    engine().set_m4l_viewport(0, true, 100, 20, 200, 100, 10, 6, 0);
    fake_zem::set_push2_open({0});
    link.send_heartbeat();
    ASSERT_FALSE(link.is_open());
    fake_zem::take();

    engine().set_m4l_viewport(0, true, 300, 40, 320, 80, 0, 0, 0);
    fake_zem::set_push2_open({1});
    link.send_heartbeat();

    EXPECT_EQ(viewport_calls(fake_zem::take()),
              (Lines{viewport_call(0, 1, 300, 40, 320, 80, 0, 0, 0), viewport_call(0, 1, 300, 40, 320, 80, 0, 0, 0),
                     "use_shared_buffer(1)"}));
    EXPECT_TRUE(link.is_open());
}

TEST_F(Engine_Sharing, ClosingTheLastAppStopsSharing) {
    manager->first_open = false;
    ASSERT_TRUE(app->open());
    fake_zem::take();

    // The app leaves the registry first and the group has no master then;
    // the link keeps the app as its master until the app goes, so the
    // closing frame still goes to the library before sharing stops.
    const int filled = fake_zem::frames_filled();
    app->close();

    EXPECT_EQ(fake_zem::frames_filled(), filled + 1);
    EXPECT_EQ(viewport_calls(fake_zem::take()), (Lines{"use_shared_buffer(0)", "use_shared_buffer(0)"}));
    EXPECT_FALSE(engine().is_USB_open());
    EXPECT_FALSE(manager->get_USB()->is_open());
}

// Freed under the DAW, the app unregisters before it closes: its closing
// frame still reaches the library.
TEST_F(Engine_Sharing, AFreedLiveAppSendsItsClosingFrameToTheLibrary) {
    manager->first_open = false;
    app.reset();
    auto live = std::make_unique<Fake_App>("Live", "1.0", true);
    live->live_master = true;
    ASSERT_TRUE(manager->add("Live", "1.0", live.get()));
    ASSERT_TRUE(live->open());
    fake_zem::take();
    const int filled = fake_zem::frames_filled();

    live.reset();

    EXPECT_EQ(fake_zem::frames_filled(), filled + 1);
    EXPECT_EQ(viewport_calls(fake_zem::take()), (Lines{"use_shared_buffer(0)", "use_shared_buffer(0)"}));
    EXPECT_FALSE(manager->get_USB()->is_open());
    EXPECT_EQ(manager->get_master(), nullptr);
}

Lines active_messages(const Fake_App& app) {
    Lines out;
    for (const std::string& m : app.out.messages())
        if (m.rfind("active", 0) == 0) out.push_back(m);
    return out;
}

// Registered apps under the DAW, each with a viewport of its own, all cut
// from the shown app's picture: when one is freed its viewport goes, the
// other's is set again, and the other stays shown without being told it
// is not.
TEST_F(Engine_Sharing, AFreedAppLeavesNoViewportBehind) {
    std::unique_ptr<Fake_App> alpha = live_app("Alpha");
    std::unique_ptr<Fake_App> bravo = live_app("Bravo");
    ASSERT_TRUE(manager->add("Alpha", "1.0", alpha.get()));
    ASSERT_TRUE(manager->add("Bravo", "1.0", bravo.get()));
    ASSERT_TRUE(alpha->open());
    ASSERT_TRUE(bravo->open());
    alpha->engine->set_m4l_viewport(1, true, 0, 0, 480, 160, 0, 0, -1);
    bravo->engine->set_m4l_viewport(0, true, 480, 0, 480, 160, 480, 0, -1);
    ASSERT_EQ(manager->get_active(), alpha.get());
    fake_zem::take();
    bravo->out.clear();

    alpha.reset();

    EXPECT_EQ(viewport_calls(fake_zem::take()),
              (Lines{viewport_call(-1, 0, K, K, K, K, K, K, K), viewport_call(0, 1, 480, 0, 480, 160, 480, 0, -1)}));
    EXPECT_EQ(active_messages(*bravo), Lines{"active 1 1"});
    EXPECT_EQ(manager->get_active(), bravo.get());
    EXPECT_EQ(manager->get_master(), bravo.get());
    EXPECT_TRUE(manager->get_USB()->is_open());
}

// Apps under the DAW that opened without registering: freeing one leaves
// sharing on for the other, whose picture goes to the library at once and
// with every later change.
TEST_F(Engine_Sharing, AnUnregisteredAppKeepsSharingWhenAnotherIsFreed) {
    std::unique_ptr<Fake_App> alpha = live_app("Alpha");
    std::unique_ptr<Fake_App> bravo = live_app("Bravo");
    ASSERT_TRUE(alpha->open());
    ASSERT_TRUE(bravo->open());
    EXPECT_EQ(alpha->out.at("err"), Lines{});
    EXPECT_EQ(bravo->out.at("err"), Lines{});
    // Bravo's picture: pixel 0x07E0, the fill value with its bytes swapped.
    bravo->engine->get_instance(0)->fill(0xE007);
    fake_zem::take();
    const int filled = fake_zem::frames_filled();

    alpha.reset();

    EXPECT_EQ(viewport_calls(fake_zem::take()),
              (Lines{viewport_call(-1, 0, K, K, K, K, K, K, K), viewport_call(0, 1, 0, 0, 960, 160, 0, 0, -1)}));
    EXPECT_TRUE(manager->get_USB()->is_open());
    EXPECT_TRUE(bool(bravo->engine->active));
    EXPECT_EQ(manager->get_master(), bravo.get());
    ASSERT_EQ(fake_zem::frames_filled(), filled + 1);
    // The first pixel as the library keeps it, masked: E0 07 xor E7 F3.
    EXPECT_EQ(fake_zem::last_frame()[0], 0x07);
    EXPECT_EQ(fake_zem::last_frame()[1], 0xF4);
    bravo->engine->fill(0, 0x1F00);
    EXPECT_EQ(fake_zem::frames_filled(), filled + 2);

    bravo.reset();
    EXPECT_EQ(viewport_calls(fake_zem::take()), (Lines{"use_shared_buffer(0)", "use_shared_buffer(0)"}));
    EXPECT_FALSE(manager->get_USB()->is_open());
}

}  // namespace
