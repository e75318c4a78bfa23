// Screen capture through the display engine, on a 1920 x 1080 Xvfb of its
// own, for the three sizes a capture asks for most: 960 x 160 (the display's
// own, drawn without scaling), 1920 x 320 and the full 1920 x 1080 screen
// (both scaled to 960 x 160, nearest pixel).
// - Capture: Lumadeck::capture of an app with the "Capture" layout, the whole
//   operation (no display is open, so nothing is sent).
// - Fetch: the platform's copy of the screen into a block (Pixel_Block::grab,
//   on the connection the process keeps, through shared memory, into the
//   block the grab before let go of).
// - Scale: the block to 960 x 160 through two temporary matrices.
// - Convert: 960 x 160 pixels into the instance's buffer (slot 0's area, as
//   `grab` draws).
// - To_Matrix: the block into a registered 960 x 160 matrix, bilinear.
// allocs/frame counts heap allocations per frame (malloc too, except in
// sanitizer builds, where only C++ allocations are seen).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "AtomList.h"
#include "capture/Capture_Scaler.h"
#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Instance.h"
#include "capture/Pixel_Block.h"
#include "Push2_Frame.h"
#include "capture/Screen_Capture.h"
#include "Silent_Output.h"
#include "Xvfb_Server.h"
#include "alloc_counter.h"
#include "jit_host.h"

namespace {

constexpr int SCREEN_W = 1920;
constexpr int SCREEN_H = 1080;
constexpr int W = Push2_Frame::WIDTH;
constexpr int H = Push2_Frame::HEIGHT;

bool server_running() {
    static Xvfb_Server server(SCREEN_W, SCREEN_H, 24);
    return server.is_running();
}

// An app with the capture layout, without a display.
struct Capture_App {
    Lumadeck engine{nullptr, &Silent_Output::instance(), "Capture", "1.0", 0};
    Lumadeck_Instance& instance() { return *engine.get_instance(0); }
};

// A registered 960 x 160 char matrix of 4 planes.
struct Target_Matrix {
    void* object = nullptr;
    Target_Matrix() {
        t_jit_matrix_info info;
        jit_matrix_info_default(&info);
        info.type = gensym("char");
        info.planecount = 4;
        info.dimcount = 2;
        info.dim[0] = W;
        info.dim[1] = H;
        object = jit_object_new(gensym("jit_matrix"), &info);
        jit_object_register(object, gensym("bench_capture"));
    }
    ~Target_Matrix() { jit_object_free(object); }
};

// Times and counts one part of the frame.
template <typename Part>
void measure(benchmark::State& state, Part part) {
    uint64_t allocs = 0;
    for (auto _ : state) {
        const uint64_t before = alloc_count();
        if (!part()) return state.SkipWithError("the part failed");
        allocs += alloc_count() - before;
    }
    state.counters["allocs/frame"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
}

int arg_w(const benchmark::State& state) { return int(state.range(0)); }
int arg_h(const benchmark::State& state) { return int(state.range(1)); }

void BM_Capture(benchmark::State& state) {
    if (!server_running()) return state.SkipWithError("Xvfb did not start");
    Capture_App app;
    AtomList list;
    list.format("0 0 0 %d %d", arg_w(state), arg_h(state));
    measure(state, [&] {
        app.engine.capture(0, list);
        return true;
    });
}

void BM_Fetch(benchmark::State& state) {
    if (!server_running()) return state.SkipWithError("Xvfb did not start");
    measure(state, [&] {
        Pixel_Block pixels = Pixel_Block::grab(0, 0, arg_w(state), arg_h(state));
        benchmark::DoNotOptimize(pixels.data());
        return !pixels.empty();
    });
}

void BM_Scale(benchmark::State& state) {
    if (!server_running()) return state.SkipWithError("Xvfb did not start");
    const Pixel_Block pixels = Pixel_Block::grab(0, 0, arg_w(state), arg_h(state));
    measure(state, [&] {
        Capture_Scaler scaler;
        const uint8_t* scaled = scaler.scale(pixels);
        benchmark::DoNotOptimize(scaled);
        return scaled != nullptr;
    });
}

void BM_Convert(benchmark::State& state) {
    if (!server_running()) return state.SkipWithError("Xvfb did not start");
    Capture_App app;
    const Pixel_Block pixels = Pixel_Block::grab(0, 0, W, H);
    measure(state, [&] {
        app.instance().matrix(pixels.data(), Pixel_Block::BYTES_PER_PIXEL, 0, true);
        return !pixels.empty();
    });
}

void BM_To_Matrix(benchmark::State& state) {
    if (!server_running()) return state.SkipWithError("Xvfb did not start");
    Capture_App app;
    Target_Matrix target;
    const Pixel_Block pixels = Pixel_Block::grab(0, 0, arg_w(state), arg_h(state));
    Screen_Capture capture(app.engine, app.instance());
    measure(state, [&] {
        capture.into_matrix(pixels, "bench_capture");
        return !pixels.empty();
    });
}

void all_sizes(benchmark::internal::Benchmark* b) {
    b->Args({W, H})->Args({1920, 320})->Args({SCREEN_W, SCREEN_H})->Unit(benchmark::kMicrosecond);
}

// Only blocks of another size than the display's are scaled.
void scaled_sizes(benchmark::internal::Benchmark* b) {
    b->Args({1920, 320})->Args({SCREEN_W, SCREEN_H})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Capture)->Apply(all_sizes);
BENCHMARK(BM_Fetch)->Apply(all_sizes);
BENCHMARK(BM_Scale)->Apply(scaled_sizes);
BENCHMARK(BM_Convert)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_To_Matrix)->Apply(all_sizes);

}  // namespace

BENCHMARK_MAIN();
