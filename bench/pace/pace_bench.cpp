// The display's pace in real time: a plain object with @period 16 forces a
// refresh every 16 ms, and the real plug-in sends each frame through libusb
// to the simulated controller, which decodes it and writes it as PNG.
// Target: 60 frames a second ("fps"), counted after the banner, one second
// of host time per iteration. The program brings in the umockdev preload
// itself; the host's console lines are kept out of the report.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Qor_Zem_Object.h"
#include "Sim_Controller.h"
#include "host_driver.h"

namespace {

constexpr double PERIOD_MS = 16;
// The first open shows the banner for 2 seconds, then fades it out.
constexpr double AFTER_BANNER_MS = 3000;
constexpr double COUNTED_MS = 1000;

void quiet(void*, t_object*, int, const char*) {}

void BM_Period_Sixteen_Frames_A_Second(benchmark::State& state) {
    Sim_Controller sim;
    sim.set_scatter_gather(true);
    sim.add_controller();
    if (!sim.ok() || !sim.set_png_dir(sim.root_dir() + "/frames")) {
        state.SkipWithError("no simulated controller");
        return;
    }
    t_object* x = make_qor_zem("Steady @period " + std::to_string(int(PERIOD_MS)));
    if (!x) {
        state.SkipWithError("no qor_zem object");
        return;
    }
    host_send(x, 0, gensym("open"), 0, nullptr);
    host_run_for(AFTER_BANNER_MS);
    const uint64_t before = sim.frame_count();
    const double start = host_now();
    for (auto _ : state) host_run_for(COUNTED_MS);
    const double seconds = (host_now() - start) / 1000;
    const double frames = double(sim.frame_count() - before);
    object_free(x);
    host_run_deferred();
    state.counters["frames"] = frames;
    state.counters["fps"] = frames / seconds;
    state.counters["target_fps"] = 1000 / PERIOD_MS;
}
BENCHMARK(BM_Period_Sixteen_Frames_A_Second)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!Sim_Controller::ensure_preloaded(argv)) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    host_set_console_sink(&quiet, nullptr);
    if (!host_load_plugin(QOR_ZEM_PATH)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
