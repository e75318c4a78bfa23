// An 8 x 10 grid of 15-point text over the whole 960 x 160 display, as the
// "Session" layout has it (bar cells: each cell rasterised twice), drawn by
// the real FreeType rasteriser with fonts and pictures warm:
// - a forced redraw of every cell (target well under 5 ms),
// - one changed cell followed by a refresh (target under 0.3 ms and no
//   heap allocation);
// - the matrix cleared and every cell emptied, then a forced redraw: the
//   fills of one colour that every cleared area and empty cell pass through.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "IMAX_Lumadeck_Output.h"
#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Instance.h"
#include "Silent_Output.h"
#include "text/Text_Matrix.h"
#include "alloc_counter.h"

namespace {

constexpr int COLS = 8, ROWS = 10, TEXT_SIZE = 15;

// The engine's instance in text mode with the grid filled and drawn once.
struct Session_Grid {
    Silent_Output& out = Silent_Output::instance();
    Lumadeck engine{nullptr, &out, "Bench", "1.0", 0};
    Text_Matrix& m;

    Session_Grid() : m(*engine.get_instance(0)->get_matrix(0)) {
        engine.features.has_view = true;
        engine.get_instance(0)->mode(Lumadeck::Mode::Text, false);
        m.set_dims(COLS, ROWS, 0, 0, 0, 0, 0, 0, 2, 1, false);
        for (int r = 0; r < ROWS; ++r) {
            for (int c = 0; c < COLS; ++c) {
                Text_Cell& cell = *m.get_cell(c, r);
                char text[16];
                std::snprintf(text, sizeof text, "Track %d", r * COLS + c + 1);
                cell.text = text;
                cell.size = TEXT_SIZE;
                cell.bg[2] = (r + c) % 3 == 0 ? 0.4f : 0.0f;
                cell.dirty = true;
            }
        }
        m.refresh(false, true, "warm");
    }

    void mark_all() {
        m.update("bench", 0, 0, COLS, ROWS, [](Text_Cell& c) { c.dirty = true; });
    }
};

void report_allocs(benchmark::State& state, uint64_t before) {
    state.counters["allocs_per_refresh"] =
        benchmark::Counter(double(alloc_count() - before) / double(state.iterations()));
    state.SetLabel(alloc_counter_sees_malloc() ? "malloc and new counted" : "new counted (sanitizer build)");
}

void BM_FullRedraw(benchmark::State& state) {
    Session_Grid grid;
    int drawn = 0;
    const uint64_t before = alloc_count();
    for (auto _ : state) {
        grid.mark_all();
        drawn = grid.m.refresh(false, true, "bench");
    }
    report_allocs(state, before);
    state.counters["cells_drawn"] = drawn;
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

void BM_OneCellUpdate(benchmark::State& state) {
    Session_Grid grid;
    Text_Cell& cell = *grid.m.get_cell(3, 4);
    const char* texts[2] = {"Changed", "Track 36"};
    for (const char* t : texts) {  // interns both texts and sizes the caches
        cell.text = t;
        cell.dirty = true;
        grid.m.refresh(false, false, "warm");
    }
    int i = 0, drawn = 0;
    const uint64_t before = alloc_count();
    for (auto _ : state) {
        cell.text = texts[i ^= 1];
        cell.dirty = true;
        drawn = grid.m.refresh(false, false, "bench");
    }
    report_allocs(state, before);
    state.counters["cells_drawn"] = drawn;
}
BENCHMARK(BM_OneCellUpdate)->Unit(benchmark::kMicrosecond);

void BM_ClearAndEmptyRedraw(benchmark::State& state) {
    Session_Grid grid;
    grid.m.update("bench", 0, 0, COLS, ROWS, [](Text_Cell& c) { c.text.clear(); });
    int drawn = 0;
    for (auto _ : state) {
        grid.m.fill(0);
        grid.mark_all();
        drawn = grid.m.refresh(false, true, "bench");
    }
    state.counters["cells_drawn"] = drawn;
}
BENCHMARK(BM_ClearAndEmptyRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
