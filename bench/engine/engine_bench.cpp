// One Jitter matrix frame through the display engine: the `matrix` message
// with a registered 960 x 160 4-plane char matrix (look-up, lock, checks,
// conversion into the instance's buffer) and the masking of that buffer
// into a frame as the link sends it. Against a warm memcpy of the matrix's
// 614,400 bytes in the same loop (target: at most 3 times), with heap
// allocations per frame (target: none). No display is open, so nothing is
// sent.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "AtomList.h"
#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Instance.h"
#include "Push2_Frame.h"
#include "Silent_Output.h"
#include "alloc_counter.h"
#include "jit_host.h"

namespace {

constexpr long W = Push2_Frame::WIDTH, H = Push2_Frame::HEIGHT, PLANES = 4;
constexpr size_t MATRIX_BYTES = size_t(W) * H * PLANES;

// The engine, a registered matrix with a picture in it, and the frame the
// masked pixels go to.
struct Matrix_Path {
    Lumadeck engine{nullptr, &Silent_Output::instance(), "Bench", "1.0", 0};
    void* matrix = nullptr;
    AtomList name;
    std::vector<uint8_t> frame = std::vector<uint8_t>(Push2_Frame::BLOCK_BYTES);

    Matrix_Path() {
        t_jit_matrix_info info;
        jit_matrix_info_default(&info);
        info.type = gensym("char");
        info.planecount = PLANES;
        info.dimcount = 2;
        info.dim[0] = W;
        info.dim[1] = H;
        matrix = jit_object_new(gensym("jit_matrix"), &info);
        jit_object_register(matrix, gensym("bench_picture"));
        auto* data = static_cast<uint8_t*>(jit_object_method(matrix, gensym("getdata")));
        for (size_t i = 0; i < MATRIX_BYTES; ++i) data[i] = uint8_t(i * 131 + 7);
        name.push("bench_picture");
    }
    ~Matrix_Path() { jit_object_free(matrix); }

    bool run() {
        const bool ok = engine.matrix(0, name);
        Push2_Frame::mask(engine.get_instance(0)->get_display_buf(Lumadeck::Mode::Matrix, 0), frame.data());
        return ok;
    }
};

void BM_Matrix_To_Masked_Frame(benchmark::State& state) {
    Matrix_Path path;
    if (!path.run()) {
        state.SkipWithError("matrix refused");
        return;
    }
    const uint64_t allocs_before = alloc_count();
    for (auto _ : state) {
        path.run();
        benchmark::DoNotOptimize(path.frame.data());
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_frame"] = double(alloc_count() - allocs_before) / double(state.iterations());
    state.counters["malloc_counted"] = alloc_counter_sees_malloc() ? 1 : 0;
}
BENCHMARK(BM_Matrix_To_Masked_Frame)->Unit(benchmark::kMicrosecond);

void BM_Memcpy_Matrix(benchmark::State& state) {
    std::vector<uint8_t> src(MATRIX_BYTES, 7), dst(MATRIX_BYTES);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy_Matrix)->Unit(benchmark::kMicrosecond);

// Both interleaved in one loop, so that a change of machine load does not
// skew the ratio (target: at most 3). The memcpy is warm: the same copy runs
// once untimed just before, so that its bytes are in the caches as a
// copy's at its best would be, and the ratio does not flatter the path.
void BM_Matrix_Over_Memcpy(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Matrix_Path path;
    std::vector<uint8_t> src(MATRIX_BYTES, 7), dst(MATRIX_BYTES);
    Clock::duration path_time{}, copy_time{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        path.run();
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
        const auto t3 = Clock::now();
        path_time += t1 - t0;
        copy_time += t3 - t2;
    }
    state.counters["ratio"] = double(path_time.count()) / double(copy_time.count());
    state.counters["path_us"] = 1e-3 * double(std::chrono::duration_cast<std::chrono::nanoseconds>(path_time).count()) /
                                double(state.iterations());
    state.counters["memcpy_us"] = 1e-3 *
                                  double(std::chrono::duration_cast<std::chrono::nanoseconds>(copy_time).count()) /
                                  double(state.iterations());
}
BENCHMARK(BM_Matrix_Over_Memcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
