// Clocks and deferred calls in virtual time, and the real-time loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Host_Recorder.h"
#include "Probe.h"

namespace {

// A clock owner that records when its callback ran, and what it should do
// then: re-arm after `rearm` ms, or free its own clock; and, the first
// time, arm the clock of `child` for CHILD_DELAY_MS.
struct Ticker {
    std::string name;
    std::vector<std::string>* log;
    t_clock* clock = nullptr;
    double rearm = -1.0;
    bool free_self = false;
    int runs = 0;
    Ticker* child = nullptr;
};

constexpr double CHILD_DELAY_MS = 10;

// Times in the log count from the start of the test.
double test_start = 0.0;

void tick(Ticker* t) {
    ++t->runs;
    t->log->push_back(t->name + "@" + std::to_string(static_cast<long>(host_now() - test_start)));
    if (t->free_self) {
        object_free(t->clock);
        t->clock = nullptr;
    } else if (t->rearm >= 0.0) {
        clock_fdelay(t->clock, t->rearm);
    }
    if (Ticker* child = std::exchange(t->child, nullptr)) clock_fdelay(child->clock, CHILD_DELAY_MS);
}

class HostClocks : public ::testing::Test {
protected:
    void SetUp() override {
        host_set_virtual_time(1);
        test_start = host_now();
    }
    void TearDown() override {
        for (Ticker& t : tickers)
            if (t.clock) object_free(t.clock);
        host_run_deferred();
        EXPECT_EQ(rec.error_count(), 0u);
    }
    Ticker& ticker(const std::string& name) {
        tickers.push_back(Ticker{name, &log});
        Ticker& t = tickers.back();
        t.clock = clock_new(&t, as_method(&tick));
        return t;
    }
    void start_fast_and_slow();
    void stop_fast_and_slow();
    Host_Recorder rec;
    std::vector<std::string> log;
    std::deque<Ticker> tickers;
};

TEST_F(HostClocks, FiresOnceAtItsDueTime) {
    Ticker& a = ticker("a");
    clock_fdelay(a.clock, 100);
    host_advance(99);
    EXPECT_EQ(a.runs, 0);
    host_advance(1);
    EXPECT_EQ(a.runs, 1);
    EXPECT_EQ(log, std::vector<std::string>{"a@100"});
    host_advance(500);
    EXPECT_EQ(a.runs, 1);
}

TEST_F(HostClocks, RunInTimeOrderAndReArmWithinOneAdvance) {
    Ticker& slow = ticker("slow");
    Ticker& fast = ticker("fast");
    Ticker& same = ticker("same");
    fast.rearm = 10;
    clock_fdelay(slow.clock, 25);
    clock_fdelay(fast.clock, 10);
    clock_delay(same.clock, 20);  // armed after fast's chain started: runs after it at 20
    host_advance(35);
    EXPECT_EQ(log, (std::vector<std::string>{"fast@10", "fast@20", "same@20", "slow@25", "fast@30"}));
}

// A clock armed from a callback goes on with the callback's chain: armed
// at 10 by the first clock, the child ties at 20 with the second clock,
// armed at 0 after the first, and runs before it, as it does in real time,
// where it carries the first clock's microseconds.
TEST_F(HostClocks, ClockArmedFromACallbackTiesInTheCallbacksChain) {
    Ticker& first = ticker("first");
    Ticker& second = ticker("second");
    Ticker& child = ticker("child");
    first.child = &child;
    clock_fdelay(first.clock, 10);
    clock_fdelay(second.clock, 20);
    host_advance(20);
    EXPECT_EQ(log, (std::vector<std::string>{"first@10", "child@20", "second@20"}));
}

TEST_F(HostClocks, ReArmingReplacesAndUnsetDisarms) {
    Ticker& a = ticker("a");
    Ticker& b = ticker("b");
    clock_fdelay(a.clock, 100);
    clock_fdelay(a.clock, 50);
    clock_fdelay(b.clock, 10);
    clock_unset(b.clock);
    host_advance(200);
    EXPECT_EQ(log, std::vector<std::string>{"a@50"});
}

TEST_F(HostClocks, ZeroDelayReArmRunsOncePerAdvance) {
    Ticker& a = ticker("a");
    a.rearm = 0;
    clock_fdelay(a.clock, 0);
    host_advance(0);
    host_advance(0);
    EXPECT_EQ(a.runs, 2);
}

TEST_F(HostClocks, CallbackMayFreeItsOwnClock) {
    Ticker& a = ticker("a");
    a.free_self = true;
    clock_fdelay(a.clock, 5);
    host_advance(10);
    EXPECT_EQ(a.runs, 1);
    EXPECT_EQ(a.clock, nullptr);
    host_advance(10);
    EXPECT_EQ(a.runs, 1);
}

TEST_F(HostClocks, FreedClockIsRefused) {
    t_clock* c = clock_new(nullptr, as_method(&tick));
    object_free(c);
    clock_fdelay(c, 10);
    clock_unset(c);
    EXPECT_EQ(rec.error_count(), 2u);
    rec.clear();
}

TEST_F(HostClocks, FreeingTheOwnerLeavesItsClock) {
    Probe* x = Probe::create();
    Ticker& a = ticker("a");
    object_free(x);
    clock_fdelay(a.clock, 5);
    host_advance(5);
    EXPECT_EQ(a.runs, 1);
}

// Deferred calls append "<name> <atoms>" to the log of their owner.
struct Owner {
    std::vector<std::string>* log;
};

void deferred(Owner* o, symbol* s, short ac, atom* av) {
    std::string entry = s ? s->s_name : "";
    for (short i = 0; i < ac; ++i) entry += " " + std::to_string(atom_getlong(&av[i]));
    o->log->push_back(entry);
}

void deferred_again(Owner* o, symbol* s, short ac, atom* av) {
    o->log->push_back("first");
    defer(o, as_method(&deferred), gensym("second"), 0, nullptr);
}

TEST_F(HostClocks, DeferredCallsRunInOrderWithTheirOwnCopyOfTheAtoms) {
    Owner o{&log};
    atom av[2];
    atom_setlong(&av[0], 1);
    atom_setlong(&av[1], 2);
    defer(&o, as_method(&deferred), gensym("a"), 2, av);
    atom_setlong(&av[0], 9);  // changed after queuing: the queued call keeps 1 2
    defer(&o, as_method(&deferred), gensym("b"), 0, nullptr);
    EXPECT_TRUE(log.empty());
    host_advance(0);
    EXPECT_EQ(log, (std::vector<std::string>{"a 1 2", "b"}));
}

TEST_F(HostClocks, CallsDeferredFromAnotherThreadRunOnTheMainThreadInOrder) {
    Owner o{&log};
    std::thread worker([&o] {
        for (int i = 0; i < 100; ++i) {
            atom a;
            atom_setlong(&a, i);
            defer(&o, as_method(&deferred), gensym("n"), 1, &a);
        }
    });
    worker.join();
    host_run_deferred();
    ASSERT_EQ(log.size(), 100u);
    EXPECT_EQ(log.front(), "n 0");
    EXPECT_EQ(log.back(), "n 99");
}

TEST_F(HostClocks, CallsQueuedByADeferredCallRunInTheNextPhase) {
    Owner o{&log};
    defer(&o, as_method(&deferred_again), nullptr, 0, nullptr);
    host_advance(1);
    EXPECT_EQ(log, std::vector<std::string>{"first"});
    host_advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
}

TEST_F(HostClocks, DeferredCallOfAFreedObjectNeverRuns) {
    Probe* x = Probe::create();
    Owner o{&log};
    defer(x, as_method(&deferred), gensym("freed"), 0, nullptr);
    defer(&o, as_method(&deferred), gensym("kept"), 0, nullptr);
    object_free(x);
    host_advance(1);
    EXPECT_EQ(log, std::vector<std::string>{"kept"});
}

void tick_defers(Ticker* t) {
    t->log->push_back("clock");
    defer(t, as_method(+[](Ticker* t, symbol*, short, atom*) { t->log->push_back("deferred"); }), nullptr, 0,
          nullptr);
}

TEST_F(HostClocks, CallsATickDefersRunBeforeTheNextTick) {
    Ticker& a = ticker("a");
    t_clock* c = clock_new(&a, as_method(&tick_defers));
    clock_fdelay(c, 1);
    clock_fdelay(a.clock, 2);
    host_advance(2);
    EXPECT_EQ(log, (std::vector<std::string>{"clock", "deferred", "a@2"}));
    object_free(c);
}

void log_deferred(Ticker* t, symbol*, short, atom*) {
    t->log->push_back(t->name + " deferred@" + std::to_string(static_cast<long>(host_now() - test_start)));
}

void tick_and_defer(Ticker* t) {
    tick(t);
    defer(t, as_method(&log_deferred), nullptr, 0, nullptr);
}

void HostClocks::start_fast_and_slow() {
    log.clear();
    test_start = host_now();
    Ticker& fast = ticker("fast");
    Ticker& slow = ticker("slow");
    for (Ticker* t : {&fast, &slow}) {
        object_free(t->clock);
        t->clock = clock_new(t, as_method(&tick_and_defer));
    }
    fast.rearm = 10;
    slow.rearm = 25;
    clock_fdelay(fast.clock, 10);
    clock_fdelay(slow.clock, 25);
}

void HostClocks::stop_fast_and_slow() {
    for (Ticker& t : tickers)
        if (t.clock) clock_unset(t.clock);
}

// The log's entries without their times ("fast@10" becomes "fast").
std::vector<std::string> without_times(std::vector<std::string> entries) {
    for (std::string& e : entries) e = e.substr(0, e.find('@'));
    return entries;
}

// Two periodic clocks, fast (10 ms) armed before slow (25 ms), that log
// their ticks and the calls their ticks defer. At 50 the two are due
// together: the fast one goes first, as its chain started first.
const std::vector<std::string> FAST_AND_SLOW = {
    "fast@10", "fast deferred@10", "fast@20", "fast deferred@20", "slow@25", "slow deferred@25",
    "fast@30", "fast deferred@30", "fast@40", "fast deferred@40", "fast@50", "fast deferred@50",
    "slow@50", "slow deferred@50", "fast@60", "fast deferred@60"};

// One long advance runs what the same span run in steps runs, in the same
// order: what a tick defers runs before the next tick, at that tick's time.
TEST_F(HostClocks, OneAdvanceRunsWhatTheSameSpanInStepsRuns) {
    const std::vector<double> splits[] = {{60}, {10, 10, 10, 10, 10, 10}, {25, 35}, {0, 7, 53}, {59.5, 0.5}};
    for (const std::vector<double>& steps : splits) {
        start_fast_and_slow();
        for (double ms : steps) host_advance(ms);
        EXPECT_EQ(log, FAST_AND_SLOW) << steps.size() << " steps";
        stop_fast_and_slow();
    }
}

// Real time runs the ticks and the deferred calls in the same order: there
// the fast clock's due times carry the microseconds of its earlier arming.
TEST_F(HostClocks, RealTimeBreaksTiesAsVirtualTimeDoes) {
    host_set_virtual_time(0);
    start_fast_and_slow();
    while (log.size() < FAST_AND_SLOW.size()) host_run_for(1);
    stop_fast_and_slow();
    log.resize(FAST_AND_SLOW.size());
    EXPECT_EQ(without_times(log), without_times(FAST_AND_SLOW));
}

TEST_F(HostClocks, RealTimeLoopRunsDueClocksAndDeferredCalls) {
    host_set_virtual_time(0);
    Ticker& a = ticker("a");
    Owner o{&log};
    clock_fdelay(a.clock, 1);
    defer(&o, as_method(&deferred), gensym("now"), 0, nullptr);
    double start = host_now();
    host_run_for(30);
    EXPECT_GE(host_now() - start, 30.0);
    EXPECT_EQ(a.runs, 1);
    // Which of the two runs first depends on how soon the loop starts.
    EXPECT_NE(std::find(log.begin(), log.end(), "now"), log.end());
}

void tick_slowly(Ticker* t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    tick(t);
}

// A slow callback makes the clocks after it late: a periodic clock that ran
// late is overdue again when it re-arms, and runs again before a clock due
// at the same time whose chain started later, in the order of the due
// times, as in virtual time; not after the clocks that waited meanwhile.
TEST_F(HostClocks, RealTimeLateClockKeepsTheOrderOfTheDueTimes) {
    host_set_virtual_time(0);
    Ticker& slow = ticker("slow");
    Ticker& late = ticker("late");
    Ticker& other = ticker("other");
    object_free(slow.clock);
    slow.clock = clock_new(&slow, as_method(&tick_slowly));
    late.rearm = 10;
    clock_fdelay(slow.clock, 5);
    clock_fdelay(late.clock, 10);
    clock_fdelay(other.clock, 20);
    while (late.runs < 3 || other.runs < 1) host_run_for(1);
    clock_unset(late.clock);
    log.resize(4);
    EXPECT_EQ(without_times(log), (std::vector<std::string>{"slow", "late", "late", "other"}));
}

// A clock re-armed by its own callback counts the delay from the time it was
// due, not from when the callback ended, as the host's scheduler does: a
// periodic clock whose work takes time keeps its period. Here the first
// callback works 300 ms and re-arms with 200 ms: the second run is overdue
// when the first returns and follows at once, where counting from the
// callback's end would make it wait 200 ms more. Nothing waits between the
// two runs, so a busy machine cannot make the second one look late.
struct Slow_Ticker {
    t_clock* clock = nullptr;
    std::vector<double> times;
    double work_done = 0;
};

constexpr double WORK_MS = 300, RE_ARM_MS = 200;

void slow_tick(Slow_Ticker* t) {
    t->times.push_back(host_now());
    if (t->times.size() == 1) {
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(WORK_MS));
        t->work_done = host_now();
        clock_fdelay(t->clock, RE_ARM_MS);
    }
}

TEST_F(HostClocks, RealTimeReArmCountsFromTheTimeTheClockWasDue) {
    host_set_virtual_time(0);
    Slow_Ticker t;
    t.clock = clock_new(&t, as_method(&slow_tick));
    clock_fdelay(t.clock, 10);
    const double start = host_now();
    while (t.times.size() < 2 && host_now() - start < 10 * (WORK_MS + RE_ARM_MS)) host_run_for(RE_ARM_MS / 4);
    object_free(t.clock);
    ASSERT_EQ(t.times.size(), 2u);
    EXPECT_GE(t.times[1] - t.times[0], RE_ARM_MS);
    EXPECT_LT(t.times[1] - t.work_done, RE_ARM_MS) << "counted from the end of the callback";
}

}  // namespace
