// The qor_zem object as the host drives it: the real plug-in, loaded once
// per process by main() (before any test, in virtual time), objects made
// and sent messages through the host runtime, what they send recorded, and
// the frames the simulated controller receives counted.
//
//     TEST_F(Object_Test, Example) {
//         t_object* a = make("Session 1.0 @period 300");
//         send(a, "open");
//         EXPECT_EQ(rec.find("grabbed")->args, "1");
//     }
//
// The instance manager, the controller link and the object counter live as
// long as the process; each test frees its objects (TearDown frees the ones
// left), which closes the link again, so the tests also run in one process.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Host_Recorder.h"
#include "Sim_Controller.h"
#include "host_driver.h"

// What the host saw while it loaded the plug-in.
struct Plugin_Load {
    static bool loaded;
    static std::vector<Host_Recorder::Line> lines;
    // Loads the plug-in (once) and records its console lines.
    static bool load(const char* path);
};

// Public: helpers of the test files use the fixture too.
class Object_Test : public ::testing::Test {
public:
    static constexpr auto FRAME_WAIT = std::chrono::seconds(5);

    void SetUp() override;
    void TearDown() override;

    // An object of class qor_zem with the creation arguments as a box would
    // have them (parsed as the host parses text); kept until freed.
    t_object* make(const std::string& arguments = "");
    void free_object(t_object* x);
    // Sends a message with its atoms parsed from text; the host's result.
    int send(t_object* x, const std::string& selector, const std::string& arguments = "", long inlet = 0);
    t_atom_long attribute(t_object* x, const char* name);

    // Moves virtual time forward.
    void advance(double ms) { host_advance(ms); }
    // Moves virtual time to t (no step back).
    void advance_to(double t);

    // The frames the controller received during `action`, once they have
    // all arrived (exactly `expected` is checked by the caller).
    template <typename Action>
    uint64_t frames_during(Action action, uint64_t expected);

    // Messages of an object on one outlet, as "selector atoms".
    std::vector<std::string> texts(long outlet, const t_object* x) const;
    // The object's debug lines (outlet 2, after set_debug 1), as text.
    std::vector<std::string> debug_lines(const t_object* x) const;

    // Whether SetUp puts a controller on the bus.
    bool with_controller = true;
    // Declared first: outlives the link that talks to it.
    Sim_Controller sim;
    Host_Recorder rec;
    std::vector<t_object*> objects;
};

template <typename Action>
uint64_t Object_Test::frames_during(Action action, uint64_t expected) {
    const uint64_t before = sim.frame_count();
    action();
    sim.wait_for_frames(before + expected, FRAME_WAIT);
    return sim.frame_count() - before;
}
