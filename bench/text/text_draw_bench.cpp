// One text cell drawn as the text matrix draws it (attributes, erase,
// drawclients, swap inside the critical region) into a 120 × 26 char matrix,
// with fonts and glyphs already cached. Reports the time per draw and the
// heap allocations per draw (target 0).
#include <benchmark/benchmark.h>

#include <cstring>

#include "alloc_counter.h"
#include "jit_host.h"

namespace {

// Owns a 120 × 26, 4-plane char matrix plus a render object and a text object that both find it by
// its registered name. The symbols are interned once as members, so draw passes them without
// interning any string itself.
struct Cell_Objects {
    void* matrix;
    void* render;
    void* text;
    // These initialisers run before the constructor body, so every symbol exists before any object
    // is made.
    symbol* s_color = gensym("color");
    symbol* s_align = gensym("align");
    symbol* s_size = gensym("size");
    symbol* s_font = gensym("font");
    symbol* s_face = gensym("face");
    symbol* s_erase_color = gensym("erase_color");
    symbol* s_erase = gensym("erase");
    symbol* s_text = gensym("text");
    symbol* s_drawclients = gensym("drawclients");
    symbol* s_swap = gensym("swap");
    symbol* font = gensym("Courier New");
    symbol* face = gensym("bold");

    Cell_Objects() {
        symbol* name = gensym("__bench_text_cell");
        t_jit_matrix_info info;
        // Zeroing leaves every info field not set below at 0.
        std::memset(&info, 0, sizeof info);
        info.type = gensym("char");
        info.planecount = 4;
        info.dimcount = 2;
        info.dim[0] = 120;
        info.dim[1] = 26;
        matrix = jit_object_new(gensym("jit_matrix"), &info);
        // Registration must come before the render and text objects are created, since both are
        // given the matrix by this name.
        jit_object_register(matrix, name);
        render = jit_object_new(gensym("jit_gl_render"), name);
        text = jit_object_new(gensym("jit_gl_text"), name);
        float pos[3] = {0.0f, -0.5f, 0.0f};
        jit_attr_setfloat_array(text, gensym("position"), 3, pos);
    }
    // Freed in reverse order of creation, with the matrix last.
    ~Cell_Objects() {
        jit_object_free(text);
        jit_object_free(render);
        jit_object_free(matrix);
    }

    void draw(symbol* label) {
        // Static, so the colour arrays are built once rather than on every draw.
        static float white[4] = {1, 1, 1, 1};
        static float bg[4] = {0.1f, 0.2f, 0.3f, 1};
        // One atom is reused for each typed call, and each set overwrites the previous value.
        atom a;
        critical_enter(0);
        jit_attr_setfloat_array(text, s_color, 4, white);
        jit_atom_setlong(&a, 1);
        jit_object_method_typed(text, s_align, 1, &a, nullptr);
        jit_atom_setlong(&a, 20);
        jit_object_method_typed(text, s_size, 1, &a, nullptr);
        jit_atom_setsym(&a, font);
        jit_object_method_typed(text, s_font, 1, &a, nullptr);
        jit_atom_setsym(&a, face);
        jit_object_method_typed(text, s_face, 1, &a, nullptr);
        // The erase colour is set before erase, so the clear uses this background.
        jit_attr_setfloat_array(render, s_erase_color, 4, bg);
        jit_object_method(render, s_erase);
        jit_atom_setsym(&a, label);
        // The label is set after the erase and before drawclients, so the frame that is swapped
        // shows this call's label.
        jit_object_method_typed(text, s_text, 1, &a, nullptr);
        jit_object_method(render, s_drawclients);
        jit_object_method(render, s_swap);
        critical_exit(0);
    }
};

// Allocations per draw is the counter's growth divided by iterations, e.g. 0 new allocations over
// 1000 draws gives 0, and 500 gives 0.5. The label records whether C-level allocations were
// counted at all.
void report_allocs(benchmark::State& state, uint64_t before) {
    state.counters["allocs_per_draw"] =
        benchmark::Counter(static_cast<double>(alloc_count() - before) / static_cast<double>(state.iterations()));
    state.SetLabel(alloc_counter_sees_malloc() ? "malloc and new counted" : "new counted (sanitizer build)");
}

void BM_TextCellWarm(benchmark::State& state) {
    // Taken before the cell is built, so allocs_setup covers constructing all three objects.
    uint64_t setup = alloc_count();
    Cell_Objects cell;
    // Shows that the counter sees allocations: making the three objects allocates.
    state.counters["allocs_setup"] = static_cast<double>(alloc_count() - setup);
    symbol* label = gensym("Volume");
    // One untimed draw first, so first-use allocations stay out of the measured figure.
    cell.draw(label);  // fonts and glyphs into the caches
    // Taken after the warm draw, so neither setup nor warm-up is counted.
    uint64_t before = alloc_count();
    for (auto _ : state) cell.draw(label);
    report_allocs(state, before);
}
BENCHMARK(BM_TextCellWarm);

// A row of different labels, as a refresh of several cells draws them.
void BM_TextCellWarmLabels(benchmark::State& state) {
    Cell_Objects cell;
    symbol* labels[8] = {gensym("Volume"), gensym("Pan"),    gensym("Send A"), gensym("Send B"),
                         gensym("Cutoff"), gensym("Reso"),   gensym("Attack"), gensym("Release")};
    // Each of the eight labels is drawn once before counting starts.
    for (symbol* l : labels) cell.draw(l);
    uint64_t before = alloc_count();
    size_t i = 0;
    // i++ & 7 cycles through indices 0 to 7, e.g. i = 9 picks labels[1], "Pan"; the mask keeps the
    // index in range even after i wraps.
    for (auto _ : state) cell.draw(labels[i++ & 7]);
    report_allocs(state, before);
}
BENCHMARK(BM_TextCellWarmLabels);

}  // namespace

BENCHMARK_MAIN();
