// The compositing step per display transfer (16,384 bytes, 8 lines) and per
// frame (header + 20 transfers), in each mode, beside a plain memcpy of one
// transfer in the same run. Targets: a full-width copy within 2 × memcpy; a
// whole faded frame within 1% of a 60 Hz frame (167 µs); no allocation.
// Seven full-screen apps fading, by the float blend and the integer blend
// side by side: the integer blend within 0.4 × the float blend's time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Fade_Table.h"
#include "Frame_Compositor.h"
#include "Push2_Device.h"
#include "Shared_File.h"
#include "alloc_counter.h"

namespace {

enum Mode { PASS_THROUGH, COPY, COPY_STORE, CHROMA_KEY, FADE, SEVEN_FADES };

// Seven apps at their own fades: spread over the fade's course, or with
// every fade where the integer blend corrects its result toward the float
// rule's (at 42, 45, 49 and 54), its slowest case.
constexpr int SEVEN_APPS = 7;
enum Fade_Set { SPREAD, CORRECTED, FADE_SETS };
constexpr int APP_FADES[FADE_SETS][SEVEN_APPS] = {{6, 15, 24, 33, 42, 51, 60}, {10, 20, 32, 42, 45, 49, 54}};

struct Setup {
    std::unique_ptr<shared_state> record = std::make_unique<shared_state>();
    std::vector<uint8_t> transfer = std::vector<uint8_t>(Push2_Device::TRANSFER_BYTES);
    uint8_t header[Push2_Frame::HEADER_BYTES];
    Frame_Compositor compositor;

    explicit Setup(Mode mode) {
        std::memcpy(header, Push2_Frame::HEADER, sizeof header);
        Shared_File::initialise(*record);
        std::mt19937 random(7);
        for (uint8_t& b : record->render_buf[0]) b = uint8_t(random());
        for (uint8_t& b : transfer) b = uint8_t(random());
        record->use_zem = mode != PASS_THROUGH;
        record->store_rendered = mode == COPY_STORE;
        zem_viewport& v = record->viewports[0];
        v = zem_viewport{0, 0, Push2_Frame::WIDTH, Push2_Frame::HEIGHT, 0, 0, Record_Value::NO_CHROMA, 0, -1, 1, 0};
        if (mode == CHROMA_KEY) v.chroma = 0x0000;
        if (mode == FADE) v.fade = 32;
        if (mode == SEVEN_FADES)
            for (int app = 0; app < SEVEN_APPS; ++app) {
                record->viewports[app] = v;
                record->viewports[app].fade = APP_FADES[SPREAD][app];
            }
    }
    void frame_start() {
        record->heartbeat_count = 0;  // the plug-in's heartbeat keeps the picture showing
        compositor.step(record.get(), false, header, sizeof header);
    }
    void data() { compositor.step(record.get(), false, transfer.data(), int(transfer.size())); }
};

void count_allocations(benchmark::State& state, uint64_t before) {
    state.counters["allocs"] = double(alloc_count() - before);
}

void BM_Memcpy16K(benchmark::State& state) {
    std::vector<uint8_t> from(Push2_Device::TRANSFER_BYTES, 1), to(Push2_Device::TRANSFER_BYTES);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Push2_Device::TRANSFER_BYTES));
}
BENCHMARK(BM_Memcpy16K);

// The same bytes as a full-width copy moves: each transfer's slice of a
// whole frame, which does not stay in the first-level cache.
void BM_Memcpy16KFromFrame(benchmark::State& state) {
    std::vector<uint8_t> frame(Push2_Frame::BLOCK_BYTES, 1), to(Push2_Device::TRANSFER_BYTES);
    int index = 0;
    for (auto _ : state) {
        memcpy(to.data(), frame.data() + size_t(index) * Push2_Device::TRANSFER_BYTES, to.size());
        index = (index + 1) % Push2_Device::TRANSFERS_PER_FRAME;
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Push2_Device::TRANSFER_BYTES));
}
BENCHMARK(BM_Memcpy16KFromFrame);

// One data transfer per iteration, in frame order (a header every 20).
void BM_Transfer(benchmark::State& state) {
    Setup setup(Mode(state.range(0)));
    setup.frame_start();
    int index = 0;
    const uint64_t before = alloc_count();
    for (auto _ : state) {
        if (index == Push2_Device::TRANSFERS_PER_FRAME) {
            setup.frame_start();
            index = 0;
        }
        setup.data();
        ++index;
        benchmark::ClobberMemory();
    }
    count_allocations(state, before);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Push2_Device::TRANSFER_BYTES));
}

// A whole frame per iteration: header and 20 data transfers.
void BM_Frame(benchmark::State& state) {
    Setup setup(Mode(state.range(0)));
    const uint64_t before = alloc_count();
    for (auto _ : state) {
        setup.frame_start();
        for (int k = 0; k < Push2_Device::TRANSFERS_PER_FRAME; ++k) setup.data();
        benchmark::ClobberMemory();
    }
    count_allocations(state, before);
}

// The fade of one full line by each way (see Fade_Table::Vectors; 6: tables only).
void BM_FadeLine(benchmark::State& state) {
    Setup setup(FADE);
    Fade_Table table;
    table.prepare(32);
    const auto vectors = Fade_Table::Vectors(state.range(0));
    for (auto _ : state) {
        table.blend_masked_run(setup.transfer.data(), setup.record->render_buf[0], Push2_Frame::WIDTH, vectors);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FadeLine)->ArgName("vectors")->DenseRange(0, int(Fade_Table::Vectors::none));

// The blend alone of seven full-screen apps over one whole frame, line by
// line and app over app as the compositor paints them, by each way (0:
// integer at the widest vectors, 2: integer AVX2, 4: float AVX2, as before
// the integer blend) and each set of fades.
void BM_SevenFadingApps(benchmark::State& state) {
    Setup setup(SEVEN_FADES);
    std::vector<uint8_t> frame(Push2_Frame::BLOCK_BYTES);
    std::mt19937 random(11);
    for (uint8_t& b : frame) b = uint8_t(random());
    Fade_Table tables[SEVEN_APPS];
    for (int app = 0; app < SEVEN_APPS; ++app) tables[app].prepare(APP_FADES[state.range(1)][app]);
    const auto vectors = Fade_Table::Vectors(state.range(0));
    if (!Fade_Table::available(vectors)) state.SkipWithError("the processor lacks these vectors");
    for (auto _ : state) {
        for (int line = 0; line < Push2_Frame::HEIGHT; ++line) {
            uint8_t* live = frame.data() + size_t(line) * Push2_Frame::LINE_BYTES;
            const uint8_t* system = setup.record->render_buf[0] + size_t(line) * Push2_Frame::LINE_BYTES;
            for (const Fade_Table& table : tables) table.blend_masked_run(live, system, Push2_Frame::WIDTH, vectors);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SevenFadingApps)
    ->ArgNames({"vectors", "fades"})
    ->ArgsProduct({{int(Fade_Table::Vectors::widest), int(Fade_Table::Vectors::avx2), int(Fade_Table::Vectors::float_avx2)},
                   {SPREAD, CORRECTED}})
    ->Unit(benchmark::kMicrosecond);

void modes(benchmark::internal::Benchmark* b) {
    b->ArgName("mode");
    for (int mode : {PASS_THROUGH, COPY, COPY_STORE, CHROMA_KEY, FADE, SEVEN_FADES}) b->Arg(mode);
}
BENCHMARK(BM_Transfer)->Apply(modes);
BENCHMARK(BM_Frame)->Apply(modes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
