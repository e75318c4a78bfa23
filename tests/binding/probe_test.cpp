// The probe: which library the link accepts, what it logs on the way, and
// that it runs once per link, at the first caller, whatever it finds.
#include <atomic>
#include <thread>

#include "Binding_Test.h"

namespace {

// The info line logged once at the start of each probe; counting it tells how many probes ran.
const std::string CHECKING = "Checking for custom libusb";
// As the cases show, a file that loads gives FOUND. Without the sharing calls it then gives
// NOT_LOADED; with them it gives CALLS and then the version line.
const std::string FOUND = "Found libusb";
const std::string NOT_LOADED = "Custom library not loaded";
const std::string CALLS = "Found custom calls";
const std::string HANDSHAKE = handshake_call();

// One library and what its probe must give: acceptance, the version read, the debug lines, and the
// calls made into the library.
struct Probe_Case {
    const char* name;
    std::string library;
    bool accepted;
    int version;
    Lines debug;
    Lines calls;  // what the library was asked
};

class Probe : public Binding_Test {};

// Acceptance needs version 130 or later and every call; missing any one call refuses even version
// 130. Without get_version there is no handshake and the version stays 0. A missing file logs no
// debug line.
TEST_F(Probe, AcceptsVersion130OrLaterWithEveryCall) {
    const Probe_Case cases[] = {
        {"no library file", fake("absent"), false, 0, {}, {}},
        {"plain library", fake("plain"), false, 0, {FOUND, NOT_LOADED}, {}},
        {"the system's libusb", SYSTEM_LIBUSB, false, 0, {FOUND, NOT_LOADED}, {}},
        {"version 129", fake("zem_129"), false, 129, {FOUND, CALLS, "libusb 129"}, {HANDSHAKE}},
        {"version 130", fake("zem_130"), true, 130, {FOUND, CALLS, "libusb 130"}, {HANDSHAKE}},
        {"version 200", fake("zem_200"), true, 200, {FOUND, CALLS, "libusb 200"}, {HANDSHAKE}},
        {"no is_push2_open", fake("zem_no_is_push2_open"), false, 130, {FOUND, CALLS, "libusb 130"}, {HANDSHAKE}},
        {"no heartbeat", fake("zem_no_heartbeat"), false, 130, {FOUND, CALLS, "libusb 130"}, {HANDSHAKE}},
        {"no viewport", fake("zem_no_viewport"), false, 130, {FOUND, CALLS, "libusb 130"}, {HANDSHAKE}},
        {"no fill_buf", fake("zem_no_fill_buf"), false, 130, {FOUND, CALLS, "libusb 130"}, {HANDSHAKE}},
        {"no get_version", fake("zem_no_get_version"), false, 0, {FOUND, CALLS, "libusb 0"}, {}},
        {"no set_store_rendered", fake("zem_no_set_store_rendered"), false, 130, {FOUND, CALLS, "libusb 130"},
         {HANDSHAKE}},
        {"no get_state", fake("zem_no_get_state"), false, 130, {FOUND, CALLS, "libusb 130"}, {HANDSHAKE}},
    };
    for (const Probe_Case& c : cases) {
        SCOPED_TRACE(c.name);
        out.clear();
        fake_zem::reset();
        // A fresh link for each case, so each probe runs anew rather than reusing the last result.
        Push2_USB& l = link_with(c.library);

        EXPECT_EQ(l.is_custom(), c.accepted);

        EXPECT_EQ(l.version, c.version);
        EXPECT_EQ(lines("info"), Lines{CHECKING});
        EXPECT_EQ(lines("debug"), c.debug);
        EXPECT_EQ(lines("err"), Lines{}) << "a refusal is not an error";
        EXPECT_EQ(fake_zem::take(), c.calls);
    }
}

// For every kind of refusal, no entry point may reach the library: not every_call, open,
// refresh_display or close. This holds even with a live master and is_push2_open answering 1.
TEST_F(Probe, RefusedLibraryIsNeverCalled) {
    for (const char* name : {"zem_129", "zem_no_heartbeat", "zem_no_viewport", "zem_no_get_state", "plain"}) {
        SCOPED_TRACE(name);
        Push2_USB& l = link_with(fake(name));
        ASSERT_FALSE(l.is_custom());
        // Drops the probe's handshake, so only the calls made after it are compared.
        fake_zem::take();
        fake_zem::set_push2_open({1});
        master.live_master = true;

        every_call(l);
        EXPECT_FALSE(l.open(false)) << "no controller, and no sharing without an accepted library";
        l.refresh_display(nullptr);
        EXPECT_FALSE(l.close());

        EXPECT_EQ(fake_zem::take(), Lines{});
    }
}

TEST_F(Probe, RunsOnceAtTheFirstCallerWhateverItFinds) {
    const struct {
        const char* name;
        bool accepted;
        Lines calls;
    } cases[] = {{"zem_130", true, {HANDSHAKE}}, {"zem_129", false, {HANDSHAKE}}, {"absent", false, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        out.clear();
        fake_zem::reset();
        Push2_USB& l = link_with(fake(c.name));
        EXPECT_EQ(l.is_custom(), c.accepted);
        // Even an acceptable library that appears later is not looked at.
        use_library(fake("zem_200"));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(l.is_custom(), c.accepted);
        EXPECT_EQ(out.count("info", CHECKING), 1);
        EXPECT_EQ(fake_zem::take(), c.calls);
    }
}

// In each of 20 rounds, eight threads make their first is_custom calls together. All eight must
// see acceptance with version 130, with exactly one probe and one handshake.
TEST_F(Probe, RunsOnceWhenSeveralThreadsAskFirst) {
    constexpr int THREADS = 8;
    for (int round = 0; round < 20; ++round) {
        out.clear();
        fake_zem::reset();
        Push2_USB& l = link_with(fake("zem_130"));
        std::atomic<int> ready{0};
        std::atomic<int> accepted{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t)
            threads.emplace_back([&] {
                ++ready;
                // Spins instead of blocking, so the threads leave this loop as close together as
                // possible and their first calls overlap.
                while (ready.load() < THREADS) {
                }
                if (l.is_custom() && l.version == 130) ++accepted;
            });
        for (auto& t : threads) t.join();

        ASSERT_EQ(accepted.load(), THREADS) << "every caller sees the probe's result, round " << round;
        ASSERT_EQ(out.count("info", CHECKING), 1) << "round " << round;
        ASSERT_EQ(fake_zem::take(), Lines{HANDSHAKE}) << "round " << round;
    }
}

TEST_F(Probe, FirstProbeEndsItsOwnLibusbSession) {
    // The probe initialises libusb like every open; the link stays usable
    // for a direct open afterwards, on a bus that has a controller.
    sim.add_controller();
    Push2_USB& l = link_with(fake("zem_130"));
    ASSERT_TRUE(l.is_custom());
    EXPECT_TRUE(l.open(false));
    // The direct open claimed the simulated device, and the close below must release it.
    EXPECT_TRUE(sim.claimed());
    EXPECT_TRUE(l.close());
    EXPECT_FALSE(sim.claimed());
}

}  // namespace
