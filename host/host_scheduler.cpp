#include "host_scheduler.h"

#include <algorithm>
#include <cmath>

#include "host_acting_object.h"
#include "host_class.h"
#include "host_console.h"
#include "host_driver.h"

namespace zemhost {

namespace {

// Longest a real-time loop sleeps before looking at the queues again, so
// that work queued by other threads is picked up promptly.
constexpr double max_real_time_wait_ms = 5.0;

double sane_delay(double ms) {
    return std::isfinite(ms) && ms > 0.0 ? ms : 0.0;
}

}  // namespace

Host_Scheduler& Host_Scheduler::instance() {
    static Host_Scheduler* scheduler = new Host_Scheduler;  // clock callbacks may run until the process ends
    return *scheduler;
}

double Host_Scheduler::now_locked() const {
    if (virtual_time) return virtual_now;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Host_Scheduler::arming_base_locked() const {
    if (arming_in_callback_locked()) return callback_due;
    return now_locked();
}

bool Host_Scheduler::arming_in_callback_locked() const {
    return in_callback && callback_thread == std::this_thread::get_id();
}

// A clock armed from a clock callback goes on with that clock's chain; any
// other arming starts a new one, later than every chain started before.
uint64_t Host_Scheduler::arming_chain_locked() const {
    return arming_in_callback_locked() ? callback_chain : next_order;
}

bool Host_Scheduler::runs_before(const Clock* a, const Clock* b) {
    if (a->due != b->due) return a->due < b->due;
    if (a->chain != b->chain) return a->chain < b->chain;
    return a->order < b->order;
}

double Host_Scheduler::now() {
    std::lock_guard<std::mutex> guard(lock);
    return now_locked();
}

Host_Scheduler::Clock* Host_Scheduler::find_clock(void* c) {
    auto* clock = static_cast<Clock*>(c);
    return clocks.count(clock) ? clock : nullptr;
}

void* Host_Scheduler::new_clock(void* owner, method fn) {
    auto* c = new Clock{owner, fn};
    std::lock_guard<std::mutex> guard(lock);
    clocks.insert(c);
    return c;
}

// The scheduler never touches a clock after its callback has started, so
// a callback may free its own clock.
bool Host_Scheduler::free_clock(void* c) {
    std::lock_guard<std::mutex> guard(lock);
    Clock* clock = find_clock(c);
    if (!clock) return false;
    clocks.erase(clock);
    delete clock;
    return true;
}

void Host_Scheduler::arm(void* c, double ms, const char* operation) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (Clock* clock = find_clock(c)) {
            clock->armed = true;
            clock->due = arming_base_locked() + sane_delay(ms);
            clock->chain = arming_chain_locked();
            clock->order = next_order++;
            wake.notify_all();
            return;
        }
    }
    host_error(nullptr, "%s: not a clock of this host (freed?)", operation);
}

void Host_Scheduler::unset(void* c) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (Clock* clock = find_clock(c)) {
            clock->armed = false;
            return;
        }
    }
    host_error(nullptr, "clock_unset: not a clock of this host (freed?)");
}

void Host_Scheduler::defer(void* ob, method fn, symbol* s, short ac, const atom* av) {
    if (!fn) return;
    std::vector<atom> atoms;
    if (ac > 0 && av) atoms.assign(av, av + ac);
    std::lock_guard<std::mutex> guard(lock);
    deferred.push_back(Deferred{next_order++, ob, fn, s, std::move(atoms)});
    wake.notify_all();
}

void Host_Scheduler::cancel_deferred(void* ob) {
    std::lock_guard<std::mutex> guard(lock);
    deferred.erase(std::remove_if(deferred.begin(), deferred.end(), [ob](const Deferred& d) { return d.ob == ob; }),
                   deferred.end());
}

// A clock that already ran in this pass and re-armed itself for no later
// than the time it was due then waits for the next pass, so a zero delay
// cannot spin. A late clock re-armed for a time still past runs again in
// this pass, in due order with the others, as it would have on time.
Host_Scheduler::Clock* Host_Scheduler::next_due(double until) {
    Clock* best = nullptr;
    for (Clock* c : clocks) {
        if (!c->armed || c->due > until || (c->ran && c->due <= c->ran_due)) continue;
        if (!best || runs_before(c, best)) best = c;
    }
    return best;
}

// The main thread gets its turn before each clock tick and after the last
// one, as on the host, where it does not wait for the scheduler to finish a
// span: what a tick defers runs before the next tick, so a long span and the
// same span in short steps run the same calls in the same order.
void Host_Scheduler::run_clocks_until(double until) {
    {
        std::lock_guard<std::mutex> guard(lock);
        for (Clock* c : clocks) c->ran = false;
    }
    for (;;) {
        run_deferred();
        std::unique_lock<std::mutex> guard(lock);
        Clock* c = next_due(until);
        if (!c) return;
        if (virtual_time) virtual_now = std::max(virtual_now, c->due);
        c->armed = false;
        c->ran = true;
        c->ran_due = c->due;
        void* owner = c->owner;
        method fn = c->fn;
        in_callback = true;
        callback_due = c->due;
        callback_chain = c->chain;
        callback_thread = std::this_thread::get_id();
        guard.unlock();
        {
            Acting_Object_Scope acting(owner);
            method_as<void (*)(void*)>(fn)(owner);
        }
        guard.lock();
        in_callback = false;
    }
}

// Only the deferred calls queued before this phase starts run in it.
void Host_Scheduler::run_deferred() {
    std::unique_lock<std::mutex> guard(lock);
    uint64_t limit = next_order;
    while (!deferred.empty() && deferred.front().order < limit) {
        Deferred d = std::move(deferred.front());
        deferred.pop_front();
        guard.unlock();
        {
            Acting_Object_Scope acting(d.ob);
            using deferred_fn = void (*)(void*, symbol*, short, atom*);
            method_as<deferred_fn>(d.fn)(d.ob, d.s, static_cast<short>(d.atoms.size()),
                                         d.atoms.empty() ? nullptr : d.atoms.data());
        }
        guard.lock();
    }
}

void Host_Scheduler::rebase_clocks(double from, double to) {
    for (Clock* c : clocks)
        if (c->armed) c->due = to + (c->due - from);
}

// Armed clocks keep the time they have left.
void Host_Scheduler::set_virtual(bool on) {
    std::lock_guard<std::mutex> guard(lock);
    if (on == virtual_time) return;
    double from = now_locked();
    virtual_time = on;
    rebase_clocks(from, now_locked());
}

bool Host_Scheduler::is_virtual() {
    std::lock_guard<std::mutex> guard(lock);
    return virtual_time;
}

// In real time, advancing is running for that long.
void Host_Scheduler::advance(double ms) {
    if (!is_virtual()) {
        run_for(ms);
        return;
    }
    double until = now() + sane_delay(ms);
    run_clocks_until(until);
    std::lock_guard<std::mutex> guard(lock);
    virtual_now = std::max(virtual_now, until);
}

// In virtual time, running for a while is advancing by it.
void Host_Scheduler::run_for(double ms) {
    if (is_virtual()) {
        advance(ms);
        return;
    }
    double end = now() + sane_delay(ms);
    for (;;) {
        run_clocks_until(now());
        std::unique_lock<std::mutex> guard(lock);
        double t = now_locked();
        if (t >= end) return;
        if (!deferred.empty()) continue;
        double wake_at = std::min(end, t + max_real_time_wait_ms);
        for (Clock* c : clocks)
            if (c->armed) wake_at = std::min(wake_at, c->due);
        if (wake_at <= t) continue;
        wake.wait_for(guard, std::chrono::duration<double, std::milli>(wake_at - t));
    }
}

}  // namespace zemhost

using zemhost::Host_Scheduler;

extern "C" {

t_clock* clock_new(void* obj, method fn) {
    if (!fn) {
        zemhost::host_error(nullptr, "clock_new: no function");
        return nullptr;
    }
    return static_cast<t_clock*>(Host_Scheduler::instance().new_clock(obj, fn));
}

void clock_fdelay(t_clock* c, double ms) {
    Host_Scheduler::instance().arm(c, ms, "clock_fdelay");
}

void clock_delay(t_clock* c, long ms) {
    Host_Scheduler::instance().arm(c, static_cast<double>(ms), "clock_delay");
}

void clock_unset(t_clock* c) {
    Host_Scheduler::instance().unset(c);
}

void defer(void* ob, method fn, symbol* s, short argc, const atom* argv) {
    Host_Scheduler::instance().defer(ob, fn, s, argc, argv);
}

void host_set_virtual_time(int on) {
    Host_Scheduler::instance().set_virtual(on != 0);
}

double host_now(void) {
    return Host_Scheduler::instance().now();
}

void host_advance(double ms) {
    Host_Scheduler::instance().advance(ms);
}

void host_run_for(double ms) {
    Host_Scheduler::instance().run_for(ms);
}

void host_run_deferred(void) {
    Host_Scheduler::instance().run_deferred();
}

}  // extern "C"
