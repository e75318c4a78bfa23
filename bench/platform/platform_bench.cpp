// Copying the screen on Linux, on a 1920 x 1080 Xvfb of its own, at the
// three sizes the capture asks for most: 960 x 160 (the display), 1920 x 320
// (twice that) and the full screen.
// - Capture: Util::capture_screen as the capture calls it: connection,
//   fetch, conversion and the block, which the benchmark frees.
// - Grab: fetch and conversion on a connection kept open, so the cost of the
//   connection shows apart (Connection).
// - Grab16: the same on a 16-bit screen, where every pixel goes through the
//   general conversion instead of keeping the server's bytes.
// Scaling the block to 960 x 160 belongs to the capture of the display
// engine and is not measured here.
// allocs/frame counts heap allocations per call (malloc too, except in
// sanitizer builds, where only C++ allocations are seen).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "Util.h"
#include "X_Connection.h"
#include "X_Screen_Grabber.h"
#include "Xvfb_Server.h"
#include "alloc_counter.h"

namespace {

constexpr int SCREEN_W = 1920;
constexpr int SCREEN_H = 1080;

Xvfb_Server& server_of_depth(int depth) {
    // One server at a time: each sets DISPLAY for the calls that follow.
    static std::unique_ptr<Xvfb_Server> server;
    static int server_depth = 0;
    if (!server || server_depth != depth) {
        server.reset();
        server = std::make_unique<Xvfb_Server>(SCREEN_W, SCREEN_H, depth);
        server_depth = depth;
    }
    return *server;
}

void report(benchmark::State& state, uint64_t allocs, int w, int h) {
    state.counters["allocs/frame"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 4);
}

void BM_Capture(benchmark::State& state) {
    if (!server_of_depth(24).is_running()) return state.SkipWithError("Xvfb did not start");
    const int w_in = int(state.range(0));
    const int h_in = int(state.range(1));
    uint64_t allocs = 0;
    for (auto _ : state) {
        int w = w_in, h = h_in;
        uint64_t before = alloc_count();
        uint8_t* pixels = Util::capture_screen(0, 0, &w, &h);
        allocs += alloc_count() - before;
        if (!pixels) return state.SkipWithError("no pixels");
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
    }
    report(state, allocs, w_in, h_in);
}

void grab(benchmark::State& state, int depth) {
    if (!server_of_depth(depth).is_running()) return state.SkipWithError("Xvfb did not start");
    X_Connection x;
    if (!x.is_open()) return state.SkipWithError("no display");
    X_Screen_Grabber grabber(x);
    const X_Screen_Grabber::Area area{0, 0, int(state.range(0)), int(state.range(1))};
    uint64_t allocs = 0;
    for (auto _ : state) {
        uint64_t before = alloc_count();
        uint8_t* pixels = grabber.grab(area);
        allocs += alloc_count() - before;
        if (!pixels) return state.SkipWithError("no pixels");
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
    }
    report(state, allocs, area.w, area.h);
}

void BM_Grab(benchmark::State& state) { grab(state, 24); }
void BM_Grab16(benchmark::State& state) { grab(state, 16); }

void BM_Connection(benchmark::State& state) {
    if (!server_of_depth(24).is_running()) return state.SkipWithError("Xvfb did not start");
    uint64_t allocs = 0;
    for (auto _ : state) {
        uint64_t before = alloc_count();
        X_Connection x;
        benchmark::DoNotOptimize(x.display());
        allocs += alloc_count() - before;
    }
    state.counters["allocs/frame"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Args({960, 160})->Args({1920, 320})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Capture)->Apply(sizes);
BENCHMARK(BM_Grab)->Apply(sizes);
BENCHMARK(BM_Connection)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Grab16)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
