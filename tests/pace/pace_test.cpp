// A plain object with @period 16 forces a refresh every 16 ms: the real
// plug-in through the host runtime, every frame sent through libusb to the
// simulated controller, which decodes it and writes it as PNG. In virtual
// time each 16 ms bring exactly one frame; in real time frames keep coming.
// How many frames a second the chain keeps up in real time is measured by
// bench/pace, not here: a count of wall-clock frames depends on the machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Host_Recorder.h"
#include "Qor_Zem_Object.h"
#include "Sim_Controller.h"
#include "host_driver.h"

namespace {

constexpr double PERIOD_MS = 16;
// The first open shows the banner for 2 seconds, then fades it out.
constexpr double AFTER_BANNER_MS = 3000;
constexpr int PERIODS = 64;
// Real time: frames that must come, and the (generous) time they may take.
constexpr uint64_t FRAMES_TO_COME = 20;
constexpr double REAL_TIME_BOUND_MS = 30000, REAL_TIME_STEP_MS = 50;

size_t png_files(const std::string& dir) {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) n += entry.path().extension() == ".png";
    return n;
}

class Pace : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(host_load_plugin(QOR_ZEM_PATH)); }
    void SetUp() override {
        ASSERT_TRUE(sim.ok());
        sim.set_scatter_gather(true);
        sim.add_controller();
        ASSERT_TRUE(sim.set_png_dir(dir));
    }
    void TearDown() override {
        if (x) object_free(x);
        host_run_deferred();
        host_set_virtual_time(0);
    }
    void open() {
        x = make_qor_zem("Steady @period " + std::to_string(int(PERIOD_MS)));
        ASSERT_NE(x, nullptr);
        host_send(x, 0, gensym("open"), 0, nullptr);
        ASSERT_NE(rec.find("grabbed"), nullptr);
        ASSERT_EQ(rec.find("grabbed")->args, "1");
    }

    Sim_Controller sim;
    const std::string dir = sim.root_dir() + "/frames";
    Host_Recorder rec;
    t_object* x = nullptr;
};

TEST_F(Pace, InVirtualTimeEverySixteenMillisecondsBringOneFrame) {
    host_set_virtual_time(1);
    ASSERT_NO_FATAL_FAILURE(open());
    host_advance(AFTER_BANNER_MS);
    for (int period = 0; period < PERIODS; ++period) {
        const uint64_t before = sim.frame_count();
        host_advance(PERIOD_MS);
        EXPECT_EQ(sim.frame_count(), before + 1) << "period " << period;
    }
    EXPECT_EQ(png_files(dir), sim.frame_count()) << "every frame counted is written";
}

// One-sided: a busy machine may slow the frames down, but they come.
TEST_F(Pace, InRealTimeFramesKeepComing) {
    host_set_virtual_time(0);
    ASSERT_NO_FATAL_FAILURE(open());
    host_run_for(AFTER_BANNER_MS);
    const uint64_t before = sim.frame_count();
    const double start = host_now();
    while (sim.frame_count() < before + FRAMES_TO_COME && host_now() - start < REAL_TIME_BOUND_MS)
        host_run_for(REAL_TIME_STEP_MS);
    EXPECT_GE(sim.frame_count(), before + FRAMES_TO_COME) << "frames in " << REAL_TIME_BOUND_MS << " ms";
}

}  // namespace

int main(int argc, char** argv) {
    // CTest starts the program with the umockdev preload; run by hand, it
    // brings the preload in itself.
    if (!Sim_Controller::ensure_preloaded(argv)) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
