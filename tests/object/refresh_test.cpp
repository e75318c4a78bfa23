// The refresh regimes in virtual time: how many frames reach the controller
// per virtual second, with nothing changing and after a change.
//
// The refresh clock first runs `period` ms after creation (the period at
// that moment), then every `period` ms as it is then. A forced refresh
// sends a frame even when nothing changed; an unforced one only when
// something did.
#include "Object_Test.h"
#include "Private_Pids.h"
#include "jit_host.h"

namespace {

// A display-sized char matrix registered under a name while it lives.
class Picture {
public:
    explicit Picture(const char* name) {
        t_jit_matrix_info info;
        jit_matrix_info_default(&info);
        info.type = gensym("char");
        info.planecount = 4;
        info.dimcount = 2;
        info.dim[0] = 960;
        info.dim[1] = 160;
        matrix = jit_object_new(gensym("jit_matrix"), &info);
        jit_object_register(matrix, gensym(name));
    }
    ~Picture() { jit_object_free(matrix); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

private:
    void* matrix;
};

using Refresh_Test = Object_Test;

constexpr double SLACK = 50;  // a moment after a tick, before the next one

// Frames between two moments after the object's creation at t0.
uint64_t frames_between(Object_Test& t, double t0, double from, double to, uint64_t expected) {
    t.advance_to(t0 + from);
    return t.frames_during([&] { t.advance_to(t0 + to); }, expected);
}

// Plain: every tick (every 1500 ms) is forced.
TEST_F(Refresh_Test, PlainObjectSendsAFrameEveryPeriod) {
    const double t0 = host_now();
    t_object* x = make("Plain");
    EXPECT_EQ(frames_during([&] { send(x, "open"); }, 1), 1u);
    EXPECT_EQ(frames_between(*this, t0, SLACK, 1500 * 12 + SLACK, 12), 12u);
    // A change shows at once.
    EXPECT_EQ(frames_during([&] { send(x, "fill", "2016"); }, 1), 1u);
}

// A period given at creation: every tick is still forced.
TEST_F(Refresh_Test, CreationPeriodForcesEveryTick) {
    const double t0 = host_now();
    t_object* x = make("Plain @period 300");
    send(x, "open");
    EXPECT_EQ(frames_between(*this, t0, 3000 + SLACK, 18000 + SLACK, 50), 50u);
}

// A period changed by message: 1500 / 300 = 5 ticks without a change, then
// a forced refresh. Ticks: 1500 (first, armed at creation), then every 300;
// the countdown 5, 4, 3, 2, 1 forces the tick at 2700, then every 1500 ms.
TEST_F(Refresh_Test, ChangedPeriodForcesEveryFifthIdleTick) {
    const double t0 = host_now();
    t_object* x = make("Plain");
    send(x, "open");
    send(x, "period", "300");
    EXPECT_EQ(frames_between(*this, t0, 2400 + SLACK, 2700 + SLACK, 1), 1u);
    EXPECT_EQ(frames_between(*this, t0, 2700 + SLACK, 4200 - SLACK, 0), 0u);
    EXPECT_EQ(frames_between(*this, t0, 4200 - SLACK, 19200 - SLACK, 10), 10u);
    // A change shows at once, outside the count: the next forced tick stays at 20700.
    advance_to(t0 + 19500 + SLACK);
    EXPECT_EQ(frames_during([&] { send(x, "fill", "31"); }, 1), 1u);
    EXPECT_EQ(frames_between(*this, t0, 19500 + SLACK, 20700 - SLACK, 0), 0u);
    EXPECT_EQ(frames_between(*this, t0, 20700 - SLACK, 20700 + SLACK, 1), 1u);
}

// Under the DAW without the sharing library: ticks every 100 ms from 1500
// on, a forced refresh after 15 idle ticks (2900, then every 1500 ms); a
// new picture waits for the next tick, whose refresh restarts the count.
TEST_F(Refresh_Test, M4lObjectRefreshesOnTheTimerOnly) {
    // Opening ends every display process of the DAW that it sees.
    if (!Private_Pids::inside()) return Private_Pids::run_inside();
    const double t0 = host_now();
    t_object* x = make("Live @m4l 1");
    EXPECT_EQ(attribute(x, "period"), 100);
    send(x, "open");
    EXPECT_EQ(frames_between(*this, t0, SLACK, 2900 - SLACK, 0), 0u);
    EXPECT_EQ(frames_between(*this, t0, 2900 - SLACK, 2900 + SLACK, 1), 1u);
    EXPECT_EQ(frames_between(*this, t0, 2900 + SLACK, 17900 + SLACK, 10), 10u);

    advance_to(t0 + 18000 + SLACK);
    Picture picture("refresh_picture");
    EXPECT_EQ(frames_during([&] { send(x, "matrix", "refresh_picture"); }, 0), 0u);
    EXPECT_EQ(frames_between(*this, t0, 18000 + SLACK, 18100 + SLACK, 1), 1u);
    // The successful refresh restarted the count of 15.
    EXPECT_EQ(frames_between(*this, t0, 18100 + SLACK, 19600 - SLACK, 0), 0u);
    EXPECT_EQ(frames_between(*this, t0, 19600 - SLACK, 19600 + SLACK, 1), 1u);
}

}  // namespace
