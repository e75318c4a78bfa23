// The display engine, its instances and the instance manager against the
// simulated controller, in virtual time: a process-wide manager made for
// each test (and ended after it), apps made as the host object makes them,
// and what the controller received read back as decoded frames.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Engine_Harness.h"
#include "Fake_App.h"
#include "apps/Instance_Manager.h"
#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Instance.h"
#include "Recording_Output.h"
#include "Sim_Controller.h"
#include "jit_host.h"

// A matrix of the host's matrix extension, registered under a name while it lives.
class Named_Matrix {
public:
    Named_Matrix(const char* name, const char* type, long planes, long w, long h);
    ~Named_Matrix();
    Named_Matrix(const Named_Matrix&) = delete;
    Named_Matrix& operator=(const Named_Matrix&) = delete;

    uint8_t* data() const;
    long size() const;
    // The matrix's lock state: sets a new one, returns the old.
    long set_lock(long state);
    void* object = nullptr;
};

class Engine_Test : public ::testing::Test {
protected:
    using Mode = Lumadeck::Mode;
    static constexpr auto FRAME_WAIT = std::chrono::seconds(5);

    void SetUp() override;
    void TearDown() override;

    // An app made as the host object makes it (kept until the test ends).
    Fake_App& make_app(const std::string& name, const std::string& version = "1.0", bool m4l = false);
    // An app made and opened, past the first-open banner unless asked for it.
    Fake_App& open_app(const std::string& name, bool banner = false);
    // Frees an app made by make_app now.
    void free_app(Fake_App& app);
    // The controller received exactly one more frame during `action`; its pixels.
    template <typename Action>
    std::vector<uint8_t> one_frame(Action action);
    // No frame reached the controller during `action`.
    template <typename Action>
    bool no_frame(Action action);

    static uint16_t pixel(const std::vector<uint8_t>& block, int x, int y);
    static uint16_t pixel(const uint8_t* block, int x, int y) { return Engine_Harness::pixel_at(block, x, y); }
    static void put_pixel(uint8_t* block, int x, int y, uint16_t value);
    static bool same_block(const std::vector<uint8_t>& a, const uint8_t* b);
    // The banner as built into the program.
    static std::vector<uint8_t> banner();

    // Declared first: outlives the link that talks to it.
    Sim_Controller sim;
    Recording_Output manager_out;
    std::unique_ptr<Instance_Manager> manager;
    std::list<Fake_App> apps;
};

template <typename Action>
std::vector<uint8_t> Engine_Test::one_frame(Action action) {
    const uint64_t before = sim.frame_count();
    action();
    // A synchronous send has reached the controller when it returns.
    EXPECT_TRUE(sim.wait_for_frames(before + 1, FRAME_WAIT));
    EXPECT_EQ(sim.frame_count(), before + 1);
    auto frame = sim.last_frame();
    return frame ? frame->pixels : std::vector<uint8_t>();
}

template <typename Action>
bool Engine_Test::no_frame(Action action) {
    const uint64_t before = sim.frame_count();
    action();
    return sim.frame_count() == before;
}
