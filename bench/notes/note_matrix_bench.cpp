// A "Sequence" app's note matrix (16 steps by 8 lanes), text drawn by the
// real FreeType rasteriser:
// - ingest: one note list of N notes into an empty matrix (N = 1,000 to
//   100,000; four notes a step, so 64 of them fall in the window), with the
//   heap allocations per note once warm (target: 100,000 notes in at most
//   4 ms, at most 0.1 allocations per note);
// - redraw: the notes placed again and drawn, with N stored; its cost must
//   follow the notes shown (64), not the notes stored (flat from 1,000 to
//   100,000);
// - redraw by notes shown: 10,000 stored, 16 to 128 in the window;
// - edit cycle: lock, "mnote 1 clear", the clip (64 or 10,000 notes)
//   re-sent with one note moved, unlock (the matrix follows the edit and
//   redraws).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "AtomList.h"
#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Instance.h"
#include "notes/Note_Matrix.h"
#include "Silent_Output.h"
#include "alloc_counter.h"

namespace {

constexpr int LANES = 8, LOW_PITCH = 36, NOTES_PER_STEP = 4;

// The clip: notes_per_step notes on every step from 0, pitches cycling
// through the lanes; a quarter-beat each.
AtomList clip(int n, int notes_per_step, int slot = -1, int moved = -1) {
    AtomList list;
    if (slot >= 0) list.push(slot);
    for (int i = 0; i < n; ++i) {
        const int step = i / notes_per_step + (i == moved ? 100 : 0);
        list.push(LOW_PITCH + i % LANES);
        list.push(double(step) * 0.25);
        list.push(0.25);
        list.push(100);
        list.push(0);
    }
    return list;
}

AtomList words(const char* text) {
    AtomList list;
    list.format("%s", text);
    return list;
}

struct Sequence_App {
    Lumadeck engine{nullptr, &Silent_Output::instance(), "Sequence", "1.0", 0};
    Lumadeck_Instance& inst = *engine.get_instance(0);
    Note_Matrix& m = *dynamic_cast<Note_Matrix*>(inst.get_matrix(1));

    Sequence_App() {
        m.prop(words("mnote 1 steps 0 15"), true);
        m.prop(words("mnote 1 notes 36 43"), true);
        m.prop(words("mnote 1 tile 1"), true);
        m.refresh(false, true, "warm");
    }

    void load(int n, int notes_per_step) {
        m.clear_notes(true, false);
        m.note(clip(n, notes_per_step), false);
        m.refresh(false, true, "warm");
    }
};

void BM_Ingest(benchmark::State& state) {
    Sequence_App app;
    const AtomList list = clip(int(state.range(0)), NOTES_PER_STEP);
    app.m.clear_notes(true, false);
    int drawn = app.m.note(list, false);  // warm: the matrix has held a clip this long
    const uint64_t allocs_before = alloc_count();
    for (auto _ : state) {
        app.m.clear_notes(true, false);
        drawn = app.m.note(list, false);
        benchmark::DoNotOptimize(drawn);
    }
    const double notes = double(state.iterations()) * double(state.range(0));
    state.counters["notes"] = double(state.range(0));
    state.counters["placed"] = drawn;
    state.counters["allocs_per_note"] = double(alloc_count() - allocs_before) / notes;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Ingest)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_Redraw(benchmark::State& state) {
    Sequence_App app;
    app.load(int(state.range(0)), NOTES_PER_STEP);
    int drawn = 0;
    for (auto _ : state) {
        app.m.redraw(false, true);
        drawn = app.m.refresh(false, true, "bench");
        benchmark::DoNotOptimize(drawn);
    }
    state.counters["stored"] = double(state.range(0));
    state.counters["shown"] = app.m.lane_note_count(0) * LANES;
}
BENCHMARK(BM_Redraw)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// 10,000 stored; 1 to 8 notes a step puts 16 to 128 in the window.
void BM_RedrawByNotesShown(benchmark::State& state) {
    Sequence_App app;
    const int per_step = int(state.range(0));
    app.load(10000, per_step);
    for (auto _ : state) {
        app.m.redraw(false, true);
        benchmark::DoNotOptimize(app.m.refresh(false, true, "bench"));
    }
    state.counters["stored"] = 10000;
    state.counters["shown"] = 16 * per_step;
}
BENCHMARK(BM_RedrawByNotesShown)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_EditCycle(benchmark::State& state) {
    Sequence_App app;
    const int n = int(state.range(0));
    const AtomList original = clip(n, NOTES_PER_STEP, 1);
    const AtomList edited = clip(n, NOTES_PER_STEP, 1, 5);
    const AtomList clear = words("1 clear");
    app.engine.note(0, original, true);
    bool flip = false;
    for (auto _ : state) {
        app.engine.update(0, Lumadeck_Instance::LOCK);
        app.engine.note(0, clear, true);
        app.engine.note(0, flip ? original : edited, true);
        app.engine.update(0, Lumadeck_Instance::UNLOCK);
        flip = !flip;
    }
    state.counters["notes"] = n;
}
BENCHMARK(BM_EditCycle)->Arg(64)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
