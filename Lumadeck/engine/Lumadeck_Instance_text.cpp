// The text, prop and note messages of a display instance: the text grammar
// of keywords, cell triples and Push 1 line pairs, the choice of the matrix
// a property goes to, and the note entry. Kept apart from the buffers and
// the update lock; the class is the same.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "AtomList.h"
#include "text/Cell_Address.h"
#include "IMAX_Lumadeck_Output.h"
#include "engine/Lumadeck_Instance.h"
#include "notes/Note_Matrix.h"
#include "push1/Push1_Layout.h"
#include "text/Text_Matrix.h"

namespace {

// A long as cell text: at most 8 characters on the Push 1 display, 15 elsewhere.
constexpr size_t P1_NUMBER_CHARS = 8, NUMBER_CHARS = 15;
// The grid sizes "dims" accepts; -1 keeps the current size.
constexpr int64_t DIMS_MAX_X = 64, DIMS_MAX_Y = 16, KEEP = -1;
constexpr const char* EMPTY_TEXT = "<empty>";
constexpr const char* TRIPLES_CALLER = "Lumadeck_instance::text";

int clamp_int(int64_t v) {
    return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool starts_with(const char* word, const char* prefix) {
    return std::strncmp(word, prefix, std::strlen(prefix)) == 0;
}

// The text a triple writes: a long printed and cut, a symbol's name (the
// word <empty> for none), nothing for any other atom.
std::string triple_text(const atom* a, bool push1) {
    if (a->a_type == A_LONG) {
        char buf[NUMBER_CHARS + 1];
        std::snprintf(buf, (push1 ? P1_NUMBER_CHARS : NUMBER_CHARS) + 1, "%ld", atom_getlong(a));
        return buf;
    }
    if (a->a_type == A_SYM) {
        const char* name = atom_getsym(a)->s_name;
        return std::strcmp(name, EMPTY_TEXT) == 0 ? std::string() : std::string(name);
    }
    return std::string();
}

// Block b of a Push 1 line: characters 17b to 17b + 16, fewer or none at
// the end of the text.
std::string p1_block(const std::string& line, int b) {
    const size_t start = size_t(b) * Push1_Layout::BLOCK_CHARS;
    if (start >= line.size()) return std::string();
    return line.substr(start, Push1_Layout::BLOCK_CHARS);
}

}  // namespace

// One text or note body: its atoms, signed count and k, the position of its
// first atom after the slot.
struct Lumadeck_Instance::Text_Call {
    Text_Call(const AtomList& list, bool has_index)
        : av(list.argv()), count(av ? std::max(list.size(), 0L) : 0), k(has_index ? 1 : 0) {}

    bool has(long i) const { return i >= 0 && i < count; }
    const atom* at(long i) const { return av + i; }
    long n() const { return count > k ? count - k : 0; }

    const atom* av;
    long count;
    long k;
};

// ---------------------------------------------------------------- text

bool Lumadeck_Instance::text(const AtomList& list, bool has_index) {
    IMAX_Lumadeck_Output* out = output();
    if (m_mode == Lumadeck::Mode::Matrix) {
        out->err("Text not supported in Matrix mode");
        return false;
    }
    const Text_Call call(list, has_index);
    if (has_index && !select_slot(call, 0, "text", false)) return false;
    Text_Matrix* m = get_text_matrix(OWN_MODE);
    if (!m) {
        out->err("text: Invalid matrix: %d", current_matrix);
        return false;
    }
    bool result = false;
    if (call.has(call.k) && text_keyword(call, *m, result)) return result;
    const long n = call.n();
    if (n % 3 == 0) return cell_triples(call, *m);
    if (n % 2 == 0 && m_mode == Lumadeck::Mode::Push1) return p1_line_pairs(call, *m);
    return false;
}

// The slot an indexed body names at atom `at` becomes current, made when empty.
Text_Matrix* Lumadeck_Instance::select_slot(const Text_Call& call, long at, const char* op, bool note) {
    IMAX_Lumadeck_Output* out = output();
    if (!call.has(at)) {
        out->err("%s: Missing matrix slot", op);
        return nullptr;
    }
    const int slot = clamp_int(atom_getlong(call.at(at)));
    Text_Matrix* m = create_text_matrix(name, slot, note);
    if (!m) out->err("%s: Invalid matrix: %d", op, slot);
    return m;
}

// A keyword needing `needed` atoms after it; fewer refuse it whole.
bool Lumadeck_Instance::keyword_args(const Text_Call& call, const char* keyword, long needed) {
    const long given = call.n() - 1;
    if (given >= needed) return true;
    output()->err("%s: Missing arguments: %ld of %ld", keyword, std::max(given, 0L), needed);
    return false;
}

// Carries out the keyword a body starts with; false when it starts with none.
bool Lumadeck_Instance::text_keyword(const Text_Call& call, Text_Matrix& m, bool& result) {
    const char* word = atom_getsym(call.at(call.k))->s_name;
    const long k = call.k;
    auto arg = [&call, k](long i) { return clamp_int(atom_getlong(call.at(k + i))); };
    result = false;
    if (starts_with(word, "clear")) {
        clear_display_buf(m_mode, true);
        clear_cells(m);
        result = true;
    } else if (std::strcmp(word, "fill") == 0) {
        if (!keyword_args(call, "fill", 1)) return true;
        fill_display_buf(m_mode, arg(1), false);
        result = true;
    } else if (starts_with(word, "move")) {
        if (!keyword_args(call, "move", 2)) return true;
        m.move(arg(1), arg(2));
        if (engine && engine->on_timer) m.refresh(false, true, "text");
        move_display_buf(m_mode, arg(1), arg(2));
        result = true;
    } else if (starts_with(word, "fixed")) {
        if (!keyword_args(call, "fixed", 4)) return true;
        m.fixed_left = arg(1), m.fixed_top = arg(2), m.fixed_right = arg(3), m.fixed_bottom = arg(4);
    } else if (starts_with(word, "matrix")) {
        if (!keyword_args(call, "matrix", 1)) return true;
        if (!create_text_matrix(name, arg(1), false)) output()->err("text: Invalid matrix: %d", arg(1));
    } else {
        return false;
    }
    return true;
}

// Every cell of the matrix cleared; a cell is marked only when it showed something.
void Lumadeck_Instance::clear_cells(Text_Matrix& m) {
    m.update("", 0, 0, m.cells_x, m.cells_y, [](Text_Cell& c) { c.clear(true); });
}

// Switching between triples and Push 1 lines blackens the matrix's area
// and clears its cells first.
void Lumadeck_Instance::switch_geometry(Text_Matrix& m, bool p1_wide) {
    if (m.p1_wide == p1_wide) return;
    fill_display_buf(p1_wide ? Lumadeck::Mode::Push1 : m_mode, 0, false);
    clear_cells(m);
    m.p1_wide = p1_wide;
}

// Draws the cells the grammar marked, unless the update lock holds.
bool Lumadeck_Instance::show_cells(Text_Matrix& m, const char* caller) {
    if (!updating) return false;
    return m.refresh(false, false, caller) > 0;
}

bool Lumadeck_Instance::cell_triples(const Text_Call& call, Text_Matrix& m) {
    const long n = call.n();
    const bool push1 = m_mode == Lumadeck::Mode::Push1;
    if (n > 0) switch_geometry(m, false);
    for (long i = 0; 3 * i + 2 < n; ++i) {
        const atom* t = call.at(call.k + 3 * i);
        const std::string text = triple_text(&t[2], push1);
        const Cell_Address cols = Cell_Address::read(&t[0], m.cells_x);
        const Cell_Address rows = Cell_Address::read(&t[1], m.cells_y);
        m.update(TRIPLES_CALLER, cols.first, rows.first, cols.end(), rows.end(), [&text](Text_Cell& c) {
            c.text = text;
            c.dirty = true;
        });
    }
    return show_cells(m, TRIPLES_CALLER);
}

bool Lumadeck_Instance::p1_line_pairs(const Text_Call& call, Text_Matrix& m) {
    const long n = call.n();
    switch_geometry(m, true);
    for (long i = 0; 2 * i + 1 < n; ++i) {
        const atom* pair = call.at(call.k + 2 * i);
        if (pair[1].a_type != A_SYM) continue;
        const std::string line = atom_getsym(&pair[1])->s_name;
        const Cell_Address rows = Cell_Address::of_number(atom_getlong(&pair[0]), m.cells_y);
        for (int b = 0; b < Push1_Layout::BLOCKS; ++b) {
            const std::string block = p1_block(line, b);
            m.update("", b, rows.first, int64_t(b) + 1, rows.end(), [&block](Text_Cell& c) {
                c.text = block;
                c.dirty = true;
            });
        }
    }
    return show_cells(m, "text");
}

// ---------------------------------------------------------------- prop

bool Lumadeck_Instance::prop(const AtomList& list) {
    IMAX_Lumadeck_Output* out = output();
    const Text_Call call(list, false);
    if (!call.has(0)) {
        out->err("prop: Missing property type");
        return false;
    }
    const char* type = atom_getsym(call.at(0))->s_name;
    const bool indexed = std::strcmp(type, "mtext") == 0 || std::strcmp(type, "mnote") == 0;
    if (!indexed && std::strcmp(type, "text") != 0 && std::strcmp(type, "note") != 0) {
        out->err("Unknown property type: %s", type);
        return false;
    }
    if (indexed && !select_slot(call, 1, "prop", std::strcmp(type, "mnote") == 0)) return false;
    if (m_mode != Lumadeck::Mode::Text) return false;
    Text_Matrix* m = get_matrix(current_matrix);
    if (!m) {
        out->err("prop: Invalid matrix: %d", current_matrix);
        return false;
    }
    const long k = indexed ? 1 : 0;
    if (call.has(k + 1) && std::strcmp(atom_getsym(call.at(k + 1))->s_name, "dims") == 0)
        return prop_dims(call, k, *m);
    return m->prop(list, indexed);
}

// "dims" cells_x cells_y [x_offs y_offs total_w total_h]: the grid laid
// out again, cell sizes derived and separators kept.
bool Lumadeck_Instance::prop_dims(const Text_Call& call, long k, Text_Matrix& m) {
    if (!call.has(k + 3)) {
        output()->err("dims: Missing arguments: %ld of 2", std::max(call.count - (k + 2), 0L));
        return false;
    }
    auto arg = [&call, k](long i) { return call.has(k + i) ? atom_getlong(call.at(k + i)) : 0; };
    const int64_t x = arg(2), y = arg(3);
    if ((x != KEEP && (x < 1 || x > DIMS_MAX_X)) || (y != KEEP && (y < 1 || y > DIMS_MAX_Y))) return false;
    if (m.set_dims(int32_t(x), int32_t(y), 0, 0, clamp_int(arg(4)), clamp_int(arg(5)), clamp_int(arg(6)),
                   clamp_int(arg(7)), -1, -1, true))
        m.dims_changed();
    return true;
}

// ---------------------------------------------------------------- note

// Note lists go to a note matrix only; a text matrix, the Push 1 matrix or
// an empty slot refuses them. A word beginning with "clear" blackens the
// matrix's area and drops every note; a folded matrix keeps its lane count,
// which its grid and its label column show until the fold is laid out anew.
bool Lumadeck_Instance::note(const AtomList& list, bool has_index) {
    const Text_Call call(list, has_index);
    if (has_index && !select_slot(call, 0, "note", true)) return false;
    Text_Matrix* m = get_text_matrix(OWN_MODE);
    auto* notes = dynamic_cast<Note_Matrix*>(m);
    if (!notes) {
        output()->err("note: Not a note matrix: %s", m ? m->name.c_str() : "(none)");
        return false;
    }
    if (call.has(call.k) && starts_with(atom_getsym(call.at(call.k))->s_name, "clear")) {
        fill_display_buf(m_mode, 0, false);
        notes->clear_notes(true, notes->m_fold);
        return true;
    }
    return notes->note(list, has_index) != 0;
}
