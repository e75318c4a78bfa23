// A plain object with @period 16 forces a refresh every 16 ms: in real
// time, the simulated controller receives, decodes and writes as PNG a
// steady 60 frames a second (counted over 5 seconds, after the banner).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Host_Recorder.h"
#include "Sim_Controller.h"
#include "host_driver.h"

namespace {

// The first open shows the banner for 2 seconds; its fade ends by then.
constexpr double AFTER_BANNER_MS = 2500;
constexpr double COUNTED_MS = 5000;
constexpr double EXPECTED_FRAMES = 300, TOLERANCE = 0.05;

t_object* make(const std::string& arguments) {
    long ac = 0;
    atom* av = nullptr;
    atom_setparse(&ac, &av, arguments.c_str());
    t_object* x = host_create("qor_zem", short(ac), av);
    sysmem_freeptr(av);
    return x;
}

size_t png_files(const std::string& dir) {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) n += entry.path().extension() == ".png";
    return n;
}

TEST(Pace, PeriodSixteenKeepsSixtyFramesASecond) {
    Sim_Controller sim;
    ASSERT_TRUE(sim.ok());
    sim.set_scatter_gather(true);
    sim.add_controller();
    const std::string dir = sim.root_dir() + "/frames";
    ASSERT_TRUE(sim.set_png_dir(dir));
    Host_Recorder rec;

    t_object* x = make("Steady @period 16");
    ASSERT_NE(x, nullptr);
    host_send(x, 0, gensym("open"), 0, nullptr);
    ASSERT_NE(rec.find("grabbed"), nullptr);
    ASSERT_EQ(rec.find("grabbed")->args, "1");
    host_run_for(AFTER_BANNER_MS);
    const uint64_t before = sim.frame_count();
    host_run_for(COUNTED_MS);
    const uint64_t counted = sim.frame_count() - before;
    object_free(x);
    host_run_deferred();

    EXPECT_GE(double(counted), EXPECTED_FRAMES * (1 - TOLERANCE)) << "frames in 5 s";
    EXPECT_LE(double(counted), EXPECTED_FRAMES * (1 + TOLERANCE)) << "frames in 5 s";
    EXPECT_EQ(png_files(dir), sim.frame_count()) << "every frame counted is written";
}

}  // namespace

int main(int argc, char** argv) {
    // CTest starts the program with the umockdev preload; run by hand, it
    // brings the preload in itself.
    if (!Sim_Controller::ensure_preloaded(argv)) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    host_set_virtual_time(0);
    if (!host_load_plugin(QOR_ZEM_PATH)) return 1;
    return RUN_ALL_TESTS();
}
