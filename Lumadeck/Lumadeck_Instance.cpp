/*
 * The constructor builds the instance's text matrices: an optional Push 1 matrix and the main
 * matrix in slot 0, both named with the engine's object counter. The frame buffers are held inline
 * in the instance. get_display_buf resolves OWN_MODE and CURRENT_BUFFER against the instance's
 * state, then picks the single matrix buffer or one buffer of a pair. Timer steps go to every slot
 * matrix and raise display_updated when any of them drew.
 */
#include "Lumadeck_Instance.h"

#include <cstdio>

#include "IMAX_Lumadeck_Output.h"
#include "Text_Matrix.h"

namespace {

// Grids the instance makes for itself: the Push 1 lines and the main text matrix.
constexpr int P1_CELLS_X = 8, P1_CELLS_Y = 4, P1_CELL_W = 231;
constexpr int MAIN_CELLS_X = 8, MAIN_CELLS_Y = 6;
constexpr int SEP_X = 2, SEP_Y = 1;
constexpr size_t NAME_BYTES = 128;

// snprintf cuts a longer result to 127 bytes and always terminates it, so buf is a valid string;
// "%s_i%d" with "Push1" and 3 gives "Push1_i3".
std::string numbered(const char* format, const std::string& text, int number) {
    char buf[NAME_BYTES];
    std::snprintf(buf, sizeof buf, format, text.c_str(), number);
    return buf;
}

}  // namespace

Lumadeck_Instance::Lumadeck_Instance(Lumadeck* engine, int index, const std::string& name, bool p1)
    : engine(engine), index(index) {
    // Without an engine, every name ends in _i0.
    const int counter = engine ? engine->object_count() : 0;
    if (p1) {
        p1_matrix = std::make_unique<Text_Matrix>(this, numbered("%s_i%d", "Push1", counter), true, P1_CELLS_X,
                                                  P1_CELLS_Y, 0, P1_CELL_W, 0, SEP_X, SEP_Y);
    }
    // An empty name, an engine named "Synth" and a counter of 2 give "Synth_i2".
    this->name = numbered("%s_i%d", app_name(engine, name), counter);
    matrices[0] = std::make_unique<Text_Matrix>(this, this->name, false, MAIN_CELLS_X, MAIN_CELLS_Y, 0, 0, 0, SEP_X,
                                                SEP_Y);
}

Lumadeck_Instance::~Lumadeck_Instance() {
    // The slot matrices go first, then the Push 1 matrix, while the
    // instance they log through still stands.
    for (auto& m : matrices) m.reset();
    p1_matrix.reset();
}

std::string Lumadeck_Instance::app_name(const Lumadeck* engine, const std::string& name) {
    if (!name.empty()) return name;
    if (engine && !engine->name.empty()) return engine->name;
    return "Push2";
}

uint8_t* Lumadeck_Instance::pair_buffer(Lumadeck::Mode mode, int which) {
    // Every mode other than Push1, including Text and any unnamed value, uses the text pair.
    const int pair = mode == Lumadeck::Mode::Push1 ? PUSH1_PAIR : TEXT_PAIR;
    // Any non-zero which, such as 5 or -2, selects buffer 1.
    return mode_bufs[which != 0 ? 1 : 0][pair].data();
}

uint8_t* Lumadeck_Instance::get_display_buf(Lumadeck::Mode mode, int which) {
    if (mode == OWN_MODE) mode = m_mode;
    // Only -1 is resolved here; other values pass on, and pair_buffer folds them to 0 or 1.
    if (which == CURRENT_BUFFER) which = current_buffer;
    if (mode == Lumadeck::Mode::Matrix) return matrix_buf.data();
    return pair_buffer(mode, which);
}

IMAX_Lumadeck_Output* Lumadeck_Instance::output() const {
    return engine ? engine->output : nullptr;
}

void Lumadeck_Instance::mode(Lumadeck::Mode mode, bool force) {
    if (IMAX_Lumadeck_Output* out = output())
        out->debug("mode: %d, curr %d, force: %d", static_cast<int>(mode), static_cast<int>(m_mode), force);
    // force is only logged, and the mode is set even when it is unchanged.
    m_mode = mode;
}

Text_Matrix* Lumadeck_Instance::get_matrix(int slot) const {
    if (slot < 0 || slot >= MATRIX_SLOTS) return nullptr;
    return matrices[slot].get();
}

bool Lumadeck_Instance::update_timers_2() {
    bool changed = false;
    for (auto& m : matrices) {
        // The loop has no early exit: every matrix takes its step even after another has drawn.
        if (m && m->update_timers_2()) changed = true;
    }
    // This only ever sets display_updated, never clears it.
    if (changed) display_updated = true;
    return changed;
}
