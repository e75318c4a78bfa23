// Masking one pixel block against copying it, in the same run (target: at
// most 1.5 times a memcpy of the 327,680 bytes), and the allocations of one
// synchronous refresh against the simulated controller (target: none by the
// link). The program brings in the umockdev preload itself.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Silent_Output.h"
#include "link/IPush2_Master.h"
#include "Push2_Frame.h"
#include "Sim_Controller.h"
#include "link/push2_usb.h"

// --- Counting allocations of the refreshing thread ----------------------------
//
// Every malloc of the process goes through here (the executable's definition
// comes first for every library), but only those made by the thread that
// refreshes, while it refreshes, are counted: the simulated device answers
// on the testbed's thread, where the kernel would. operator new is counted
// apart, since the link is the only C++ code on that path. AddressSanitizer
// brings its own allocator, so its builds count nothing.

namespace {
thread_local bool counting = false;
std::atomic<long> mallocs{0};
std::atomic<long> news{0};
}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
#define ZEM_COUNT_ALLOCATIONS 1
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);

void* malloc(size_t size) {
    if (counting) ++mallocs;
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
    if (counting) ++mallocs;
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
    if (counting) ++mallocs;
    return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
}

void* operator new(size_t size) {
    if (counting) ++news;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#endif

namespace {

// The link's lines are dropped; only its errors are counted, for the figure.
class Error_Count final : public Silent_Output {
public:
    void err(const char*, ...) override { ++errors; }
    int errors = 0;
};

class Sync_Master final : public IPush2_Master {
public:
    bool get_live_master() const override { return false; }
    long get_async() const override { return 0; }
    long get_log_render() const override { return 0; }
};

std::vector<uint8_t> test_block() {
    std::vector<uint8_t> block(Push2_Frame::BLOCK_BYTES);
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 131 + 7);
    return block;
}

void BM_Mask(benchmark::State& state) {
    const std::vector<uint8_t> src = test_block();
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        Push2_Frame::mask(src.data(), dst.data());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_Mask);

void BM_Memcpy(benchmark::State& state) {
    const std::vector<uint8_t> src = test_block();
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_Memcpy);

// Both, interleaved in the same loop on the same buffers, so that the ratio
// is not skewed by a change of machine load between two benchmarks.
void BM_Mask_Over_Memcpy(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::vector<uint8_t> src = test_block();
    std::vector<uint8_t> dst(src.size());
    Clock::duration mask_time{}, copy_time{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Push2_Frame::mask(src.data(), dst.data());
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        mask_time += t1 - t0;
        copy_time += t2 - t1;
    }
    state.counters["ratio"] = double(mask_time.count()) / double(copy_time.count());
}
BENCHMARK(BM_Mask_Over_Memcpy);

// One synchronous refresh: header and pixel block to the simulated
// controller, through the real libusb.
void BM_Sync_Refresh(benchmark::State& state) {
    Sim_Controller sim;
    sim.add_controller();
    sim.set_keep(1);
    Error_Count out;
    Sync_Master master;
    auto link = std::make_unique<Push2_USB>(&out);
    link->set_master(&master, &out);
    if (!sim.ok() || !link->open(false)) {
        state.SkipWithError("no simulated controller");
        return;
    }
    const std::vector<uint8_t> block = test_block();
    link->refresh_display(block.data());  // first use of every code path
    mallocs = 0;
    news = 0;
    for (auto _ : state) {
        counting = true;
        link->refresh_display(block.data());
        counting = false;
    }
    link->close();
#ifdef ZEM_COUNT_ALLOCATIONS
    const double n = double(state.iterations());
    state.counters["new_per_refresh"] = double(news.load()) / n;
    state.counters["mallocs_per_refresh"] = double(mallocs.load()) / n;
#endif
    state.counters["errors"] = out.errors;
    state.counters["frames"] = double(sim.frame_count());
}
BENCHMARK(BM_Sync_Refresh)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    if (!Sim_Controller::ensure_preloaded(argv)) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
