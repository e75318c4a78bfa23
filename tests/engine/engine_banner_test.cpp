// The banner in virtual time: the first open of the process shows it until
// the second tick of the 1000 ms timer; later engines and reopened ones show
// none; the first closing engine sends it as its last frame, later closes
// send black; the closing frame goes out before the link closes.
#include "Engine_Test.h"
#include "host_driver.h"

namespace {

constexpr uint16_t PICTURE = 0x0F0F;

// The object's clocks as far as the banner needs them: the 1000 ms timer
// and a refresh clock (forced refresh every 100 ms).
class Object_Clocks {
public:
    explicit Object_Clocks(Lumadeck* engine) : engine(engine) {
        timer = clock_new(this, as_method(&Object_Clocks::on_timer));
        refresh = clock_new(this, as_method(&Object_Clocks::on_refresh));
        clock_fdelay(timer, TIMER_MS);
        clock_fdelay(refresh, REFRESH_MS);
    }
    ~Object_Clocks() {
        object_free(timer);
        object_free(refresh);
    }
    static constexpr double TIMER_MS = 1000, REFRESH_MS = 100;

private:
    static void on_timer(Object_Clocks* c) {
        c->engine->update_timers();
        clock_fdelay(c->timer, TIMER_MS);
    }
    static void on_refresh(Object_Clocks* c) {
        c->engine->refresh_display(true, true, true);
        clock_fdelay(c->refresh, REFRESH_MS);
    }
    Lumadeck* engine;
    t_clock* timer = nullptr;
    t_clock* refresh = nullptr;
};

class Banner : public Engine_Test {
protected:
    bool shows_banner() const { return sim.last_frame() && sim.last_frame()->pixels == banner(); }
    bool shows_picture() const { return sim.last_frame() && pixel(sim.last_frame()->pixels, 0, 0) == PICTURE; }
};

TEST_F(Banner, FirstOpenShowsItUntilTheSecondTimerTick) {
    Fake_App& app = make_app("Banner");
    app.engine->fill(0, ((PICTURE & 0xFF) << 8) | (PICTURE >> 8));
    std::vector<uint8_t> first = one_frame([&] { ASSERT_TRUE(app.open()); });
    EXPECT_EQ(first, banner());
    EXPECT_FALSE(bool(manager->first_open));
    EXPECT_EQ(int(app.engine->banner_time), 2);

    Object_Clocks clocks(app.engine.get());
    host_advance(999);
    EXPECT_TRUE(shows_banner());
    EXPECT_EQ(int(app.engine->banner_time), 2);
    host_advance(1);  // first tick
    EXPECT_EQ(int(app.engine->banner_time), 1);
    host_advance(999);
    EXPECT_TRUE(shows_banner());
    const uint64_t before = sim.frame_count();
    host_advance(1);  // second tick, then the refresh of the same moment
    EXPECT_EQ(int(app.engine->banner_time), 0);
    EXPECT_GT(sim.frame_count(), before);
    EXPECT_TRUE(shows_picture());
    host_advance(300);
    EXPECT_TRUE(shows_picture());
}

TEST_F(Banner, LaterEnginesShowNone) {
    Fake_App& first = make_app("First");
    EXPECT_EQ(one_frame([&] { ASSERT_TRUE(first.open()); }), banner());
    // A second object opened later: not active, so nothing to send, and no banner.
    Fake_App& second = make_app("Second");
    EXPECT_TRUE(no_frame([&] { ASSERT_TRUE(second.open()); }));
    EXPECT_EQ(int(second.engine->banner_time), 0);
}

TEST_F(Banner, ReopenedEngineShowsNone) {
    Fake_App& app = make_app("Again");
    app.engine->fill(0, ((PICTURE & 0xFF) << 8) | (PICTURE >> 8));
    EXPECT_EQ(one_frame([&] { ASSERT_TRUE(app.open()); }), banner());
    app.close();
    ASSERT_TRUE(manager->open(&app, app.name, app.version, false));
    // Even when asked for the banner: this engine has been opened before.
    std::vector<uint8_t> again = one_frame([&] { ASSERT_TRUE(app.engine->open(true)); });
    EXPECT_EQ(int(app.engine->banner_time), 0);
    EXPECT_EQ(pixel(again, 0, 0), PICTURE);
}

TEST_F(Banner, FirstCloseSendsTheBannerLaterClosesBlack) {
    Fake_App& a = open_app("Alpha");
    Fake_App& b = open_app("Beta");
    // Beta leaves while Alpha stays: the link stays open, nothing is sent.
    EXPECT_TRUE(no_frame([&] { b.close(); }));
    EXPECT_TRUE(manager->get_USB()->is_open());

    // The last app leaves: its engine sends the banner, then the link closes.
    std::vector<uint8_t> last = one_frame([&] { a.close(); });
    EXPECT_EQ(last, banner());
    EXPECT_FALSE(manager->get_USB()->is_open());
    EXPECT_FALSE(bool(manager->first_close));

    // Opened and closed again: a black frame.
    ASSERT_TRUE(a.open());
    std::vector<uint8_t> black = one_frame([&] { a.close(); });
    EXPECT_EQ(black, std::vector<uint8_t>(Push2_Frame::BLOCK_BYTES, 0));
    EXPECT_FALSE(manager->get_USB()->is_open());
    // An engine shows its closing banner once, whatever flag it is given.
    ASSERT_TRUE(b.open());
    EXPECT_EQ(one_frame([&] { b.engine->close(true); }), banner());
    ASSERT_TRUE(manager->get_USB()->open(false));
    EXPECT_EQ(one_frame([&] { b.engine->close(true); }), std::vector<uint8_t>(Push2_Frame::BLOCK_BYTES, 0));
}

TEST_F(Banner, FreedLastAppClosesWithItsFrameFirst) {
    Fake_App& a = open_app("Leaving");
    const uint64_t before = sim.frame_count();
    free_app(a);
    EXPECT_EQ(sim.frame_count(), before + 1);
    EXPECT_EQ(sim.last_frame()->pixels, banner());
    EXPECT_FALSE(manager->get_USB()->is_open());
}

TEST_F(Banner, TimerDoesNothingWithoutBannerOrOnAClosedLink) {
    Fake_App& app = open_app("Quiet");
    app.engine->update_timers();
    EXPECT_EQ(int(app.engine->banner_time), 0);
    app.engine->banner_time = 2;
    manager->get_USB()->close();
    app.engine->update_timers();
    EXPECT_EQ(int(app.engine->banner_time), 2);
    app.engine->banner_time = 0;
}

}  // namespace
