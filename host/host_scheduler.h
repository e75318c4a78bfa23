// Clocks and deferred calls, driven either in virtual time (a test moves
// time forward) or in real time (a loop on the calling thread).
//
// Each pass runs the due clock callbacks in time order, with a main-thread
// phase (deferred calls in the order they were queued) before each callback
// and after the last, so that the calls a tick defers run before the next
// tick. Callbacks run without the
// scheduler's lock held, so they may arm, unset and free clocks (their own
// too) and queue deferred calls.
//
// Clocks due at the same time run in the order their arming chains started.
// A chain starts when a clock is armed from outside a clock callback, and
// goes on through every clock armed from a callback of the chain, whose
// delay counts from that callback's due time. In real time a chain's due
// times all carry the microseconds by which its start came after the
// nominal time (the script's or the patch's), and a later start carries at
// least as many: so a chain started earlier runs first at a tie. Virtual
// time, which has no such microseconds, gives the same order through the
// chain's start, and so the same frames as real time. Within one chain the
// clock armed first runs first.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "max_host.h"

namespace zemhost {

class Host_Scheduler {
public:
    static Host_Scheduler& instance();

    void* new_clock(void* owner, method fn);
    // False when c is not a clock of this scheduler.
    bool free_clock(void* c);
    void arm(void* c, double ms, const char* operation);
    void unset(void* c);

    void defer(void* ob, method fn, symbol* s, short ac, const atom* av);
    // Drops every queued call for the object (it is being freed).
    void cancel_deferred(void* ob);

    void set_virtual(bool on);
    bool is_virtual();
    double now();
    void advance(double ms);
    void run_for(double ms);
    void run_deferred();

private:
    struct Clock {
        void* owner;
        method fn;
        bool armed = false;
        double due = 0.0;
        uint64_t chain = 0;       // when the arming chain started: breaks ties between equal due times
        uint64_t order = 0;       // arming order, breaks ties within a chain
        bool ran = false;         // ran in the current pass
        double ran_due = 0.0;     // the due time it ran at
    };
    struct Deferred {
        uint64_t order;
        void* ob;
        method fn;
        symbol* s;
        std::vector<atom> atoms;
    };

    double now_locked() const;
    bool arming_in_callback_locked() const;
    double arming_base_locked() const;
    uint64_t arming_chain_locked() const;
    static bool runs_before(const Clock* a, const Clock* b);
    Clock* find_clock(void* c);
    Clock* next_due(double until);
    void run_clocks_until(double until);
    void rebase_clocks(double from, double to);

    std::mutex lock;
    std::condition_variable wake;
    std::unordered_set<Clock*> clocks;
    std::deque<Deferred> deferred;
    uint64_t next_order = 0;
    bool virtual_time = false;
    double virtual_now = 0.0;
    // The clock whose callback runs now, and on which thread: a clock armed
    // from it counts its delay from that clock's due time, as the host's
    // scheduler does, so that a clock re-armed by its own callback keeps its
    // period however long the callback took.
    bool in_callback = false;
    double callback_due = 0.0;
    uint64_t callback_chain = 0;
    std::thread::id callback_thread;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

}  // namespace zemhost
