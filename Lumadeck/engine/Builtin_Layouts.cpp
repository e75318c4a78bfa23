/*
 * Gives each known app its screen layout. apply picks a builder by the engine's name. Each builder
 * configures the first instance's text matrices through small helpers, and every helper runs
 * Text_Matrix::update over a cell range with a lambda that marks the touched cells dirty so they
 * are redrawn. Range ends are one past the last cell, as set_text's col..col+1 for a single cell
 * shows. Each builder then switches on the feature flags its app may use.
 */
#include "engine/Builtin_Layouts.h"

#include <cstdio>
#include <string>

#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Instance.h"
#include "text/Text_Cell.h"
#include "text/Text_Matrix.h"

namespace {

const char* const LAYOUT_FONT = "Avenir Next Demi Bold";
// Four components with the last at 1.0: an opaque dark grey, compared exactly against each cell's
// erase colour.
const float BAR_ERASE[4] = {0.1f, 0.1f, 0.1f, 1.0f};
// The header cell holds at most 15 characters, the version included.
constexpr size_t HEADER_BYTES = 16;

// A range given to the cell-range update with no caller name logs as
// "(Unknown caller)", as every layout step does.
constexpr const char* LAYOUT_CALLER = "";

std::string header(const char* format, const std::string& version) {
    char text[HEADER_BYTES];
    // snprintf truncates to 15 characters plus the terminator: "Sequence+" is 9 characters, so a
    // version longer than 6 is cut.
    std::snprintf(text, sizeof text, format, version.c_str());
    return text;
}

void set_size(Text_Matrix& m, int c0, int r0, int c1, int r1, int size) {
    m.update(LAYOUT_CALLER, c0, r0, c1, r1, [size](Text_Cell& c) {
        c.size = size;
        c.dirty = true;
    });
}

void set_font(Text_Matrix& m, int c0, int r0, int c1, int r1, const char* font) {
    m.update(LAYOUT_CALLER, c0, r0, c1, r1, [font](Text_Cell& c) {
        c.font = font;
        c.dirty = true;
    });
}

void set_face(Text_Matrix& m, int c0, int r0, int c1, int r1, const char* face) {
    m.update(LAYOUT_CALLER, c0, r0, c1, r1, [face](Text_Cell& c) {
        c.face = face;
        c.dirty = true;
    });
}

void set_text(Text_Matrix& m, int col, int row, const std::string& text) {
    m.update(LAYOUT_CALLER, col, row, col + 1, row + 1, [&text](Text_Cell& c) {
        c.text = text;
        c.dirty = true;
    });
}

// Bar cells: the layout's font and size, and the unfilled part of a bar in
// dark grey. The erase colour is written only where it differs.
void set_bar_cells(Text_Matrix& m) {
    // Covers the whole matrix, every column and row.
    m.update(LAYOUT_CALLER, 0, 0, m.cells_x, m.cells_y, [](Text_Cell& c) {
        c.font = LAYOUT_FONT;
        c.size = 15;
        c.use_erase = true;
        c.dirty = true;
        bool same = true;
        // The same flag is used for all four components, so a single mismatched component rewrites
        // the whole colour.
        for (int i = 0; i < 4; ++i) same = same && c.erase[i] == BAR_ERASE[i];
        if (!same) {
            for (int i = 0; i < 4; ++i) c.erase[i] = BAR_ERASE[i];
            c.dirty = true;
        }
    });
}

}  // namespace

void Builtin_Layouts::apply(Lumadeck& engine) {
    // Any other name, including an empty one, matches nothing and leaves the features
    // create_specific cleared.
    if (engine.name == "Session") session(engine);
    else if (engine.name == "Sequence") sequence(engine);
    else if (engine.name == "Notes") notes(engine);
    else if (engine.name == "Capture") capture(engine);
}

void Builtin_Layouts::session(Lumadeck& engine) {
    Lumadeck_Instance* inst = engine.get_instance(0);
    if (!inst) return;
    inst->mode(Lumadeck::Mode::Text, false);
    if (Text_Matrix* m = inst->get_matrix(0)) {
        m->set_dims(8, 10, 0, 0, 0, 0, 0, 0, 2, 1, false);
        // Covers the whole grid at 15, before the header cell is overridden at 12 below.
        set_size(*m, 0, 0, m->cells_x, m->cells_y, 15);
        // Row 1 alone, end row 2, gets the font and italic face across every column.
        set_font(*m, 0, 1, m->cells_x, 2, LAYOUT_FONT);
        set_face(*m, 0, 1, m->cells_x, 2, "italic");
        set_size(*m, 7, 0, 8, 1, 12);
        // The header sits in the last cell of the first row: column 7 of 8 columns.
        set_text(*m, 7, 0, header("Session+ %s", engine.version));
    }
    Lumadeck::Features& f = engine.features;
    // Chained assignment: all five flags become true.
    f.has_bg = f.has_view = f.has_size = f.has_align = f.has_groups = true;
}

void Builtin_Layouts::sequence(Lumadeck& engine) {
    Lumadeck_Instance* inst = engine.get_instance(0);
    if (!inst) return;
    inst->mode(Lumadeck::Mode::Text, false);
    if (Text_Matrix* m = inst->get_matrix(0)) {
        m->set_dims(8, 1, 0, 0, 120, 0, 840, 20, 2, 1, false);
        set_size(*m, 0, 0, m->cells_x, 1, 15);
        set_font(*m, 0, 0, m->cells_x, 1, LAYOUT_FONT);
        set_size(*m, 7, 0, 8, 1, 12);
        set_text(*m, 7, 0, header("Sequence+%s", engine.version));
    }
    // A null return skips that matrix's setup, but the features below are still switched on.
    if (Text_Matrix* steps = inst->create_text_matrix(engine.name, 1, true)) {
        steps->set_dims(16, 8, 0, 0, 120, 20, 840, 140, 2, 1, false);
        set_bar_cells(*steps);
    }
    if (Text_Matrix* lanes = inst->create_text_matrix(engine.name, 2, false)) {
        lanes->set_dims(1, 8, 0, 0, 0, 20, 115, 140, 2, 1, false);
        set_size(*lanes, 0, 0, lanes->cells_x, lanes->cells_y, 14);
        set_font(*lanes, 0, 0, lanes->cells_x, lanes->cells_y, LAYOUT_FONT);
    }
    Lumadeck::Features& f = engine.features;
    f.has_bg = f.has_dims = f.has_size = true;
}

void Builtin_Layouts::notes(Lumadeck& engine) {
    Lumadeck_Instance* inst = engine.get_instance(0);
    if (!inst) return;
    inst->mode(Lumadeck::Mode::Text, false);
    if (Text_Matrix* m = inst->get_matrix(0)) {
        // Three columns in one row; the header takes column 2, the last.
        m->set_dims(3, 1, 0, 0, 0, 0, 960, 30, 2, 1, false);
        set_size(*m, 0, 0, m->cells_x, 1, 25);
        set_font(*m, 0, 0, m->cells_x, 1, LAYOUT_FONT);
        set_size(*m, 2, 0, 3, 1, 12);
        set_text(*m, 2, 0, header("Notes+%s", engine.version));
    }
    if (Text_Matrix* body = inst->create_text_matrix(engine.name, 1, false)) {
        body->set_dims(1, 1, 0, 0, 0, 30, 960, 130, 2, 1, false);
        set_bar_cells(*body);
    }
    // Notes gets only the background flag, while its body matrix still uses the bar cells.
    engine.features.has_bg = true;
}

void Builtin_Layouts::capture(Lumadeck& engine) {
    // Capture has no text layout; this flag alone lets Lumadeck::capture run.
    engine.features.has_capture = true;
}
