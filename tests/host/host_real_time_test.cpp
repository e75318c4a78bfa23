// Clocks and deferred calls in the real-time loop, checked against a lower
// bound on the time that has passed: a run never comes before its due time,
// however late a busy machine lets it come. A clock that ignores its delay
// and fires at once (a refresh or heartbeat clock turned into a busy loop)
// fails here, and no load can make a sound one fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Host_Recorder.h"

namespace {

using Steady = std::chrono::steady_clock;

// What ran, and when, in ms of the steady clock since the case started: a
// clock's tick under its letter, a call it deferred as "<letter> deferred",
// a call queued by the test as "queued".
struct Timed_Run {
    std::string what;
    double at;
};

struct Timeline {
    Steady::time_point start = Steady::now();
    std::vector<Timed_Run> runs;

    void add(const std::string& what) {
        runs.push_back({what, std::chrono::duration<double, std::milli>(Steady::now() - start).count()});
    }
    double elapsed() const { return std::chrono::duration<double, std::milli>(Steady::now() - start).count(); }
};

// A clock owner: re-arms itself `repeats` times with `rearm` ms, and may
// defer a call from each tick.
struct Timed_Clock {
    std::string name;
    Timeline* timeline = nullptr;
    t_clock* clock = nullptr;
    double rearm = 0;
    int repeats = 0;
    bool defers = false;
};

void timed_deferred(Timed_Clock* c, symbol*, short, atom*) { c->timeline->add(c->name + " deferred"); }

void timed_tick(Timed_Clock* c) {
    c->timeline->add(c->name);
    if (c->defers) defer(c, as_method(&timed_deferred), nullptr, 0, nullptr);
    if (c->repeats > 0) {
        --c->repeats;
        clock_fdelay(c->clock, c->rearm);
    }
}

void queued(Timeline* t, symbol*, short, atom*) { t->add("queued"); }

// What the test does before the loop runs, in order. Wait keeps the loop
// from running for a while, so that what is armed by then comes due
// together, in one pass of the loop.
enum class Op { Fdelay, Delay, Unset, Queue, Wait };

struct Step {
    Op op;
    char clock;  // 'a' or 'b'; unused for Queue and Wait
    double ms;
};

// A run expected in this order, not before `not_before` ms.
struct Expected_Run {
    const char* what;
    double not_before;
};

struct Real_Time_Case {
    const char* label;
    std::vector<Step> steps;
    double a_rearm;  // clock a re-arms with this delay ...
    int a_repeats;   // ... this many times
    bool a_defers;
    std::vector<Expected_Run> runs;
};

void PrintTo(const Real_Time_Case& c, std::ostream* os) { *os << c.label; }

// The loop keeps running this long past the last due time, so that a run
// that should not come has its chance to show; and it gives up waiting for
// the expected runs after LOST_MS, which only a fault reaches.
constexpr double SETTLE_MS = 100;
constexpr double LOST_MS = 30000;
constexpr double LOOP_SLICE_MS = 5;

class Real_Time_Clocks : public ::testing::TestWithParam<Real_Time_Case> {
protected:
    void SetUp() override {
        host_set_virtual_time(0);
        a.name = "a";
        b.name = "b";
        for (Timed_Clock* c : {&a, &b}) {
            c->timeline = &timeline;
            c->clock = clock_new(c, as_method(&timed_tick));
        }
    }
    void TearDown() override {
        for (Timed_Clock* c : {&a, &b}) object_free(c->clock);
        host_run_deferred();
        host_set_virtual_time(1);
        EXPECT_EQ(rec.error_count(), 0u);
    }
    Timed_Clock& named(char letter) { return letter == 'a' ? a : b; }
    void apply(const Step& step) {
        switch (step.op) {
        case Op::Fdelay: clock_fdelay(named(step.clock).clock, step.ms); break;
        case Op::Delay: clock_delay(named(step.clock).clock, long(step.ms)); break;
        case Op::Unset: clock_unset(named(step.clock).clock); break;
        case Op::Queue: defer(&timeline, as_method(&queued), nullptr, 0, nullptr); break;
        case Op::Wait: std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(step.ms)); break;
        }
    }
    // Runs the loop until every expected run has come and the latest time
    // the case names, due or replaced, is SETTLE_MS past.
    void run_loop(const Real_Time_Case& c) {
        double latest = 0;
        for (const Expected_Run& e : c.runs) latest = std::max(latest, e.not_before);
        for (const Step& step : c.steps) latest = std::max(latest, step.ms);
        while ((timeline.runs.size() < c.runs.size() || timeline.elapsed() < latest + SETTLE_MS) &&
               timeline.elapsed() < LOST_MS)
            host_run_for(LOOP_SLICE_MS);
    }

    Host_Recorder rec;
    Timeline timeline;
    Timed_Clock a, b;
};

std::string listed(const std::vector<Timed_Run>& runs) {
    std::string text;
    for (const Timed_Run& r : runs) text += r.what + "@" + std::to_string(long(r.at)) + " ";
    return text;
}

TEST_P(Real_Time_Clocks, EachRunComesInOrderAndNeverBeforeItsTime) {
    const Real_Time_Case& c = GetParam();
    a.rearm = c.a_rearm;
    a.repeats = c.a_repeats;
    a.defers = c.a_defers;
    timeline.start = Steady::now();
    for (const Step& step : c.steps) apply(step);
    run_loop(c);

    std::vector<std::string> whats, expected_whats;
    for (const Timed_Run& r : timeline.runs) whats.push_back(r.what);
    for (const Expected_Run& e : c.runs) expected_whats.push_back(e.what);
    ASSERT_EQ(whats, expected_whats) << listed(timeline.runs);
    for (size_t i = 0; i < c.runs.size(); ++i)
        EXPECT_GE(timeline.runs[i].at, c.runs[i].not_before) << "run " << i << ": " << listed(timeline.runs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Real_Time_Clocks,
    ::testing::Values(
        Real_Time_Case{"fdelay", {{Op::Fdelay, 'a', 120}}, 0, 0, false, {{"a", 120}}},
        Real_Time_Case{"delay", {{Op::Delay, 'a', 120}}, 0, 0, false, {{"a", 120}}},
        // Two clocks run in the order of their due times, not of their arming.
        Real_Time_Case{"due_order", {{Op::Fdelay, 'a', 150}, {Op::Fdelay, 'b', 60}}, 0, 0, false,
                       {{"b", 60}, {"a", 150}}},
        // Re-arming replaces the due time, later or sooner, and the clock runs once.
        Real_Time_Case{"rearm_later", {{Op::Fdelay, 'a', 10}, {Op::Fdelay, 'a', 150}}, 0, 0, false, {{"a", 150}}},
        Real_Time_Case{"rearm_sooner", {{Op::Fdelay, 'a', 300}, {Op::Fdelay, 'a', 60}}, 0, 0, false, {{"a", 60}}},
        // A clock re-armed from its callback counts from its due time: the
        // runs come at 50, 100 and 150 at the earliest.
        Real_Time_Case{"rearm_from_callback", {{Op::Fdelay, 'a', 50}}, 50, 2, false,
                       {{"a", 50}, {"a", 100}, {"a", 150}}},
        // An unset clock does not run; armed again, it runs at its new time.
        Real_Time_Case{"unset", {{Op::Fdelay, 'a', 50}, {Op::Fdelay, 'b', 120}, {Op::Unset, 'a', 0}}, 0, 0, false,
                       {{"b", 120}}},
        Real_Time_Case{"unset_and_armed_again",
                       {{Op::Fdelay, 'a', 30}, {Op::Unset, 'a', 0}, {Op::Fdelay, 'a', 100}}, 0, 0, false,
                       {{"a", 100}}},
        // Clocks that are overdue together still run in the order of their due times.
        Real_Time_Case{"overdue_in_due_order",
                       {{Op::Fdelay, 'a', 150}, {Op::Fdelay, 'b', 60}, {Op::Wait, 0, 200}}, 0, 0, false,
                       {{"b", 60}, {"a", 150}}},
        // A call queued before the loop runs first, then the ticks; what a
        // tick defers runs before the next tick, even when both are due in
        // the same pass, and neither tick comes early.
        Real_Time_Case{"defer_order",
                       {{Op::Fdelay, 'a', 60}, {Op::Fdelay, 'b', 61}, {Op::Queue, 0, 0}, {Op::Wait, 0, 100}}, 0, 0,
                       true, {{"queued", 0}, {"a", 60}, {"a deferred", 60}, {"b", 61}}},
        Real_Time_Case{"defer_between_periodic_ticks", {{Op::Fdelay, 'a', 40}}, 40, 1, true,
                       {{"a", 40}, {"a deferred", 40}, {"a", 80}, {"a deferred", 80}}}),
    [](const ::testing::TestParamInfo<Real_Time_Case>& info) { return std::string(info.param.label); });

}  // namespace
