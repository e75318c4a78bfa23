// Copying the screen on Linux, on a 1920 x 1080 Xvfb of its own, at the
// three sizes the capture asks for most: 960 x 160 (the display), 1920 x 320
// (twice that) and the full screen. Every call runs on the connection the
// process keeps, warm after the first iteration.
// - Capture: Util::capture_screen, through shared memory (MIT-SHM), with a
//   new block each time, which the benchmark frees.
// - Capture_Kept: the same into the block of the call before, as the display
//   engine's capture does (Pixel_Block).
// - Capture_Socket: the same on a server without MIT-SHM (XGetImage).
// - Capture16: the same on a 16-bit screen, where every pixel goes through
//   the general conversion instead of keeping the server's bytes.
// - Call: a platform call's hold on the kept connection without a request.
// Scaling the block to 960 x 160 belongs to the capture of the display
// engine and is not measured here.
// allocs/frame counts heap allocations per call (malloc too, except in
// sanitizer builds, where only C++ allocations are seen).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/Util.h"
#include "platform/X_Connection.h"
#include "Xvfb_Server.h"
#include "alloc_counter.h"

namespace {

constexpr int SCREEN_W = 1920;
constexpr int SCREEN_H = 1080;

struct Server_Kind {
    int depth;
    bool shm;
    bool operator!=(const Server_Kind& o) const { return depth != o.depth || shm != o.shm; }
};

Xvfb_Server& server_of(Server_Kind kind) {
    // One server at a time: each sets DISPLAY for the calls that follow.
    static std::unique_ptr<Xvfb_Server> server;
    static Server_Kind server_kind{0, false};
    if (!server || server_kind != kind) {
        server.reset();
        std::vector<std::string> extra;
        if (!kind.shm) extra = {"-extension", "MIT-SHM"};
        server = std::make_unique<Xvfb_Server>(SCREEN_W, SCREEN_H, kind.depth, extra);
        server_kind = kind;
    }
    return *server;
}

void capture(benchmark::State& state, Server_Kind kind, bool kept = false) {
    if (!server_of(kind).is_running()) return state.SkipWithError("Xvfb did not start");
    const int w_in = int(state.range(0));
    const int h_in = int(state.range(1));
    uint8_t* block = nullptr;
    size_t capacity = 0;
    uint64_t allocs = 0;
    for (auto _ : state) {
        int w = w_in, h = h_in;
        uint64_t before = alloc_count();
        uint8_t* pixels =
            kept ? Util::capture_screen(0, 0, &w, &h, block, capacity) : Util::capture_screen(0, 0, &w, &h);
        allocs += alloc_count() - before;
        if (!pixels) return state.SkipWithError("no pixels");
        benchmark::DoNotOptimize(pixels);
        if (kept) {
            if (pixels != block) capacity = size_t(w) * size_t(h) * 4;
            block = pixels;
        } else {
            std::free(pixels);
        }
    }
    std::free(block);
    state.counters["allocs/frame"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(int64_t(state.iterations()) * w_in * h_in * 4);
}

void BM_Capture(benchmark::State& state) { capture(state, {24, true}); }
void BM_Capture_Kept(benchmark::State& state) { capture(state, {24, true}, true); }
void BM_Capture_Socket(benchmark::State& state) { capture(state, {24, false}); }
void BM_Capture16(benchmark::State& state) { capture(state, {16, true}); }

void BM_Call(benchmark::State& state) {
    if (!server_of({24, true}).is_running()) return state.SkipWithError("Xvfb did not start");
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
BENCHMARK(BM_Capture_Kept)->Apply(sizes);
BENCHMARK(BM_Call)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Capture_Socket)->Apply(sizes);
BENCHMARK(BM_Capture16)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
