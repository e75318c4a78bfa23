/*
 * Lays out a grid of text cells over the display, rasterises each cell's text through the host's
 * matrix extension objects (a char matrix, a render object and a text object), and converts the
 * result into two-byte display pixels in the frame and in the cells' caches. set_dims validates a
 * requested layout, keeps or rebuilds the cell array, places every cell, then creates or resizes
 * the host objects that draw_text needs. Writers mark cells dirty; refresh draws each dirty cell
 * through draw_text, with a second overlay pass when the engine has a view, and draws bars for
 * changed values. The sent record mirrors what the text object last received, so rasterise sends
 * only changes; it is reset whenever the objects are made or freed. Drawing and layout take the
 * Critical_Region before the recursive mutex.
 */
#include "text/Text_Matrix.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Critical_Region.h"
#include "text/Jit_Text_Class.h"
#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Instance.h"
#include "Pixel_Row.h"
#include "Push2_Frame.h"
#include "jit_host.h"
#include "push1/Push1_Glyphs.h"
#include "push1/Push1_Layout.h"
#include "text/Text_Matrix_helpers.h"

using namespace text_matrix_helpers;

// A requested grid, after keeping (-1), the 0 -> 1 rule and the automatic sizes.
struct Text_Matrix::Layout {
    // All are pixels except the two cell counts; only x_offs and y_offs may be negative.
    int32_t cells_x, cells_y, cell_w, cell_h, x_offs, y_offs, total_w, total_h, sep_x, sep_y;
    // The cell count differs, so set_dims must make a new cell array, and every cell's content is
    // lost.
    bool cells_changed = false;
    // Any count, size, total or separation differs; offsets alone do not count, so moving the grid
    // only marks the cells dirty.
    bool changed = false;
    const char* bad_field = nullptr;  // set when the request is refused
    int64_t bad_value = 0;
};

// These definitions give the arrays storage for code that takes their address, as rasterise does
// when it points ink at them.
constexpr float Text_Matrix::COL_WHITE[4];
constexpr float Text_Matrix::COL_BLACK[4];

// snprintf cuts the display name at NAME_BYTES - 1 characters. The layout is then requested with
// offsets and totals of 0, so both totals become the display size.
Text_Matrix::Text_Matrix(Lumadeck_Instance* inst, const std::string& name, bool p1, int32_t cells_x,
                         int32_t cells_y, int32_t id, int32_t cell_w, int32_t cell_h, int32_t sep_x, int32_t sep_y)
    : inst(inst), id(id), p1(p1) {
    // Without an instance or engine, those parts of the name are 0.
    const int object = inst && inst->engine ? inst->engine->object_index() : 0;
    const int index = inst ? inst->index : 0;
    char buf[NAME_BYTES];
    std::snprintf(buf, sizeof buf, "%s_%d_%d_%d", name.c_str(), object, index, id);
    this->name = buf;
    // The registry key is never cut: names that agree in their first
    // characters must still name different matrices.
    const std::string key =
        "__qor_zem_text_matrix_" + name + "_" + std::to_string(object) + "_" + std::to_string(index) + "_" +
        std::to_string(id);
    matrix_sym = gensym(key.c_str());
    // The result is ignored; a refused layout is only reported.
    Text_Matrix::set_dims(cells_x, cells_y, cell_w, cell_h, 0, 0, 0, 0, sep_x, sep_y, false);
}

Text_Matrix::~Text_Matrix() {
    release_text();
}

// Null when there is no instance; callers test it before logging.
IMAX_Lumadeck_Output* Text_Matrix::output() const {
    return inst ? inst->output() : nullptr;
}

// ---------------------------------------------------------------- layout

Text_Matrix::Layout Text_Matrix::requested_layout(int32_t cx, int32_t cy, int32_t cw, int32_t ch, int32_t xo,
                                                  int32_t yo, int32_t tw, int32_t th, int32_t sx,
                                                  int32_t sy) const {
    // -1 in any field keeps the current value, so a caller can change one setting alone.
    auto keep = [](int32_t v, int32_t current) { return v == -1 ? current : v; };
    Layout l{keep(cx, cells_x), keep(cy, cells_y), keep(cw, cell_w), keep(ch, cell_h), keep(xo, x_offs),
             keep(yo, y_offs), keep(tw, total_w), keep(th, total_h), keep(sx, sep_x), keep(sy, sep_y)};
    // A count of 0 means one cell and is turned into 1 before validation, so it is not refused.
    if (l.cells_x == 0) l.cells_x = 1;
    if (l.cells_y == 0) l.cells_y = 1;
    // Totals are compared after keeping, so passing the current total is not a change.
    const bool totals_changed = l.total_w != total_w || l.total_h != total_h;
    l.cells_changed = l.cells_x != cells_x || l.cells_y != cells_y;
    l.changed = l.cells_changed || l.cell_w != cell_w || l.cell_h != cell_h || totals_changed ||
                l.sep_x != sep_x || l.sep_y != sep_y;
    // A refused raw value returns at once, before any size is derived.
    if (!check_values(l)) return l;
    // A new total makes both cell sizes be derived again, even when the request gave them.
    if (totals_changed) l.cell_w = l.cell_h = 0;
    if (l.total_w == 0) l.total_w = W;
    if (l.total_h == 0) l.total_h = H;
    // Example: total_w 960, cells_x 4, sep_x 2 gives (960 - 3 * 2) / 4 = 238; the 2 pixels the
    // integer division drops are left unused.
    if (l.cell_w == 0) l.cell_w = (l.total_w - (l.cells_x - 1) * l.sep_x) / l.cells_x;
    // Example: total_h 160, cells_y 3, sep_y 0 gives cell_h 53, with 1 pixel left over for
    // place_cells.
    if (l.cell_h == 0) l.cell_h = (l.total_h - (l.cells_y - 1) * l.sep_y) / l.cells_y;
    // Cells larger than the display are laid out like any other; what lies
    // off the display is not drawn.
    if (l.cell_w < 1 || l.cell_w > MAX_EXTENT) {
        l.bad_field = "cell_w", l.bad_value = l.cell_w;
    } else if (l.cell_h < 1 || l.cell_h > MAX_EXTENT) {
        l.bad_field = "cell_h", l.bad_value = l.cell_h;
    } else {
        // Rows that take a leftover pixel are one pixel taller.
        const int64_t pixels = int64_t(l.cells_x) * l.cells_y * l.cell_w * (int64_t(l.cell_h) + 1);
        if (pixels > MAX_GRID_PIXELS) l.bad_field = "grid pixels", l.bad_value = pixels;
    }
    return l;
}

// Checks the values as given, before any size is derived from them; the
// derived cell size is checked after.
bool Text_Matrix::check_values(Layout& l) {
    // Records the refused field and its value and returns false, so only the first problem found
    // is reported.
    auto refuse = [&l](const char* field, int64_t v) {
        l.bad_field = field;
        l.bad_value = v;
        return false;
    };
    // Counts are limited to one cell per display pixel in each direction.
    if (l.cells_x < 1 || l.cells_x > W) return refuse("cells_x", l.cells_x);
    if (l.cells_y < 1 || l.cells_y > H) return refuse("cells_y", l.cells_y);
    if (l.total_w < 0 || l.total_w > MAX_EXTENT) return refuse("total_w", l.total_w);
    if (l.total_h < 0 || l.total_h > MAX_EXTENT) return refuse("total_h", l.total_h);
    if (l.sep_x < 0 || l.sep_x > MAX_EXTENT) return refuse("sep_x", l.sep_x);
    if (l.sep_y < 0 || l.sep_y > MAX_EXTENT) return refuse("sep_y", l.sep_y);
    if (l.x_offs < -MAX_EXTENT || l.x_offs > MAX_EXTENT) return refuse("x_offs", l.x_offs);
    if (l.y_offs < -MAX_EXTENT || l.y_offs > MAX_EXTENT) return refuse("y_offs", l.y_offs);
    return true;
}

bool Text_Matrix::set_dims(int32_t cx, int32_t cy, int32_t cw, int32_t ch, int32_t xo, int32_t yo, int32_t tw,
                           int32_t th, int32_t sx, int32_t sy, bool adjust) {
    // Validation runs before any lock is taken, so a refused request changes nothing and only logs
    // the field and value.
    const Layout l = requested_layout(cx, cy, cw, ch, xo, yo, tw, th, sx, sy);
    if (l.bad_field) {
        if (IMAX_Lumadeck_Output* out = output())
            out->err("set_dims: %s: Invalid %s: %lld", name.c_str(), l.bad_field, static_cast<long long>(l.bad_value));
        return false;
    }
    Critical_Region region;  // before the matrix's mutex: the display library's lock order
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (IMAX_Lumadeck_Output* out = output()) {
        out->debug("set_dims: cells_x: %d, cells_y: %d, cell_w: %d, cell_h: %d, sep_x: %d, sep_y: %d, max_x: %d, "
                   "max_y: %d, total_x: %d, total_y: %d, adjust: %d, cells_changed: %d, changed: %d",
                   l.cells_x, l.cells_y, l.cell_w, l.cell_h, l.sep_x, l.sep_y, l.total_w, l.total_h,
                   l.cells_x * (l.cell_w + l.sep_x), l.cells_y * (l.cell_h + l.sep_y), adjust, l.cells_changed,
                   l.changed);
    }
    // Only a new cell count makes a new array. Every cell then starts from Text_Cell's defaults,
    // and row_extra is sized to the new row count before place_cells writes it.
    if (l.cells_changed) {
        cells.reset(new Text_Cell[size_t(l.cells_x) * l.cells_y]);
        row_extra.assign(size_t(l.cells_y), 0);
    }
    // Every field is taken from the layout; each pitch is the cell size plus the separation.
    cells_x = l.cells_x, cells_y = l.cells_y, cell_w = l.cell_w, cell_h = l.cell_h;
    x_offs = l.x_offs, y_offs = l.y_offs, total_w = l.total_w, total_h = l.total_h;
    sep_x = l.sep_x, sep_y = l.sep_y, pitch_x = cell_w + sep_x, pitch_y = cell_h + sep_y;
    const int32_t tallest = place_cells();
    // The first successful layout makes the host objects at the cell width and the tallest cell's
    // height. Later layouts resize them only when something changed. If creation fails, the new
    // fields stay set but nothing is drawn.
    if (!text_ready()) {
        if (!set_up_text(tallest)) {
            if (IMAX_Lumadeck_Output* out = output()) out->err("No render buf setup");
            return false;
        }
    } else if (l.changed) {
        resize_text(tallest);
    }
    if (l.changed) fill(0);
    // With an unchanged count, the cells keep their content but may have moved, so every cell in
    // the grid is marked dirty.
    if (!l.cells_changed) update("set_dims", 0, 0, cells_x, cells_y, [](Text_Cell& c) { c.dirty = true; });
    // Reports whether the layout changed, not whether the call succeeded: an accepted request that
    // changes nothing also returns false.
    return l.changed;
}

// Places every cell; the first rows take the pixels that the division left
// over, one each. Returns the tallest cell height.
int32_t Text_Matrix::place_cells() {
    // Example: total_h 160, cells_y 3, cell_h 53, sep_y 0 gives leftover 1. Row 0 is then 54 high
    // at y 0, and rows 1 and 2 are 53 high at y 54 and 107 (plus y_offs), ending at 160.
    const int32_t leftover = total_h - cells_y * pitch_y;
    for (int32_t r = 0; r < cells_y; ++r) {
        // Each row moves down by the number of taller rows above it, which is min(r, leftover).
        const int32_t extra = leftover > 0 ? std::min(r, leftover) : 0;
        row_extra[size_t(r)] = extra;
        for (int32_t c = 0; c < cells_x; ++c) {
            Text_Cell& cell = cell_at(c, r);
            // Back-pointer that Text_Cell::clear reads to keep the Push 1 text colour.
            cell.matrix = this;
            cell.col = c, cell.row = r;
            cell.x = x_offs + pitch_x * c;
            cell.y = y_offs + pitch_y * r + extra;
            cell.w = cell_w;
            cell.h = r < leftover ? cell_h + 1 : cell_h;
            // Pictures of another size are of no use; the cell is drawn again.
            if (cell.render_buf && !cell.render_buf->has_size(cell.w, cell.h)) {
                cell.render_buf.reset();
                cell.overlay_buf.reset();
            }
            // Push 1 matrices force alignment, amber text, size and manual colour on every layout,
            // and mark every cell for redrawing.
            if (p1) {
                cell.align = P1_ALIGN;
                std::copy(P1_AMBER, P1_AMBER + 4, cell.fg);
                cell.size = P1_SIZE;
                cell.auto_fg = false;
                cell.dirty = true;
            }
        }
    }
    return leftover > 0 ? cell_h + 1 : cell_h;
}

// Passing cell_w 0 makes requested_layout derive the width for the new count, while the height
// stays as it is; adjust_y_dims does the same for the height.
bool Text_Matrix::adjust_x_dims(int32_t n) {
    if (IMAX_Lumadeck_Output* out = output()) out->debug("adjust_x_dims: %s, curr: %d, new: %d", name.c_str(), cells_x, n);
    if (n == cells_x) return false;
    return set_dims(n, cells_y, 0, cell_h, x_offs, y_offs, total_w, total_h, sep_x, sep_y, true);
}

bool Text_Matrix::adjust_y_dims(int32_t n) {
    if (IMAX_Lumadeck_Output* out = output()) out->debug("adjust_y_dims: %s, curr: %d, new: %d", name.c_str(), cells_y, n);
    if (n == cells_y) return false;
    return set_dims(cells_x, n, cell_w, 0, x_offs, y_offs, total_w, total_h, sep_x, sep_y, true);
}

// ---------------------------------------------------------------- host text objects

bool Text_Matrix::set_up_text(int32_t tallest) {
    // Objects left by an earlier failed attempt go first.
    if (jit_matrix || jit_render || jit_text) release_text();
    // The char matrix is cell_w wide and as tall as the tallest cell, so it holds one cell's
    // picture at a time.
    if (!create_text(cell_w, tallest)) return false;
    send_text_defaults();
    return true;
}

// The text position for the display mode, the default font and face.
void Text_Matrix::send_text_defaults() {
    // Without an instance, Text mode applies.
    const Lumadeck::Mode mode = inst ? inst->mode() : Lumadeck::Mode::Text;
    float position[3] = {0.0f, POSITION_Y, 0.0f};
    // Push 1 shifts the text sideways, and Matrix and Text keep x at 0. Any other mode sends
    // nothing and leaves sent as it is.
    if (p1 || mode == Lumadeck::Mode::Push1) position[0] = P1_POSITION_X;
    else if (mode != Lumadeck::Mode::Matrix && mode != Lumadeck::Mode::Text) return;
    const Jit_Symbols& s = syms();
    Critical_Region region;
    jit_attr_setfloat_array(jit_text, s.position, 3, position);
    atom a;
    jit_atom_setsym(&a, s.courier_new);
    jit_object_method_typed(jit_text, s.font, 1, &a, nullptr);
    jit_atom_setsym(&a, s.bold);
    jit_object_method_typed(jit_text, s.face, 1, &a, nullptr);
    // The next cell sends everything again.
    sent.known = false;
    // Recording the defaults lets a cell with an empty font or face name keep them.
    sent.font = s.courier_new;
    sent.face = s.bold;
}

void Text_Matrix::read_matrix_info() {
    const t_jit_matrix_info info = Jit_Matrix::info(jit_matrix);
    jit_w = int32_t(info.dim[0]);
    // A one-dimensional matrix counts as one row, whose stride is its width times PLANES.
    jit_h = info.dimcount > 1 ? int32_t(info.dim[1]) : 1;
    jit_rowbytes = info.dimcount > 1 ? info.dimstride[1] : info.dim[0] * PLANES;
    // From here on, text_w follows the width the host reports.
    text_w = jit_w;
}

bool Text_Matrix::create_text(int32_t w, int32_t h) {
    IMAX_Lumadeck_Output* out = output();
    // The width goes through round_up_4 here and in resize_text, so both paths size the matrix
    // alike.
    w = round_up_4(w);
    if (out && out->is_debug()) object_post(nullptr, "Creating text matrix: %s, %dx%d\n", name.c_str(), w, h);
    text_w = w;
    jit_matrix = Jit_Matrix::new_char(w, h);
    if (!jit_matrix) {
        if (out) out->err("Cannot create matrix");
    } else {
        if (out) out->debug("Created matrix: %s", matrix_sym->s_name);
        // Registration and object creation run inside the display library's critical region.
        Critical_Region region;
        // The text objects are made only after the data pointer and the name registration have
        // both succeeded.
        if (bind_char_matrix()) create_text_objects();
    }
    // Success is whatever text_ready reports after these steps; each failed step has already
    // logged its own error.
    if (text_ready()) return true;
    if (out) out->err("Text rendering not available");
    return false;
}

// Fetches the char matrix's data and registers it under the matrix's name,
// which the render and text objects draw into.
bool Text_Matrix::bind_char_matrix() {
    IMAX_Lumadeck_Output* out = output();
    jit_data = Jit_Matrix::data(jit_matrix);
    if (!jit_data) {
        if (out) out->err("Cannot retrieve text render buffer");
        return false;
    }
    if (!jit_object_register(jit_matrix, matrix_sym)) {
        // Another object holds the name: drawing would land in it.
        if (out) out->err("Cannot register text matrix: %s", matrix_sym->s_name);
        // A null data pointer marks the matrix as not bound.
        jit_data = nullptr;
        return false;
    }
    // Dimensions are read only after registration succeeds.
    read_matrix_info();
    return true;
}

void Text_Matrix::create_text_objects() {
    IMAX_Lumadeck_Output* out = output();
    const Jit_Symbols& s = syms();
    // New objects have received nothing yet, so sent is forgotten and the first rasterise sends
    // everything, including the erase colour.
    sent = Sent_Style{};
    jit_render = jit_object_new(s.jit_gl_render, matrix_sym);
    if (!jit_render) {
        if (out) out->err("Cannot create render");
    } else {
        // Both objects draw into the matrix registered under matrix_sym.
        jit_attr_setsym(jit_render, s.drawto, matrix_sym);
        if (out) out->debug("Created render object");
    }
    symbol* text_class = Jit_Text_Class::takes_size(maxversion()) ? s.jit_gl_text : s.jit_gl_text3d;
    jit_text = jit_object_new(text_class, matrix_sym);
    if (!jit_text) {
        if (out) out->err("Cannot create text");
    } else {
        jit_attr_setsym(jit_text, s.drawto, matrix_sym);
        if (out) out->debug("Created text object");
    }
    // The render object starts out erasing to black; rasterise sets it per cell.
    if (jit_render) {
        float black[4] = {COL_BLACK[0], COL_BLACK[1], COL_BLACK[2], COL_BLACK[3]};
        jit_attr_setfloat_array(jit_render, s.erase_color, 4, black);
    }
}

// Resizes the char matrix for a changed cell size; it is registered again
// under its name and the render object pointed at it again.
bool Text_Matrix::resize_text(int32_t tallest) {
    Critical_Region region;
    // The name is released before the resize. bind_char_matrix registers it again and also reads
    // the new dimensions and data pointer.
    jit_object_unregister(jit_matrix);
    Jit_Matrix::set_info(jit_matrix, Jit_Matrix::char_info(round_up_4(cell_w), tallest));
    if (!bind_char_matrix()) return false;  // the next layout makes the objects again
    jit_attr_setsym(jit_render, syms().drawto, matrix_sym);
    return true;
}

void Text_Matrix::release_text() {
    const bool debug = output() && output()->is_debug();
    // Whatever objects come next start with nothing sent.
    sent = Sent_Style{};
    Critical_Region region;
    if (jit_render) {
        if (debug) object_post(nullptr, "release render: %s\n", name.c_str());
        jit_object_free(jit_render);
        jit_render = nullptr;
    }
    if (jit_text) {
        if (debug) object_post(nullptr, "release text: %s\n", name.c_str());
        jit_object_free(jit_text);
        jit_text = nullptr;
    }
    // The matrix goes last, after the objects that draw into it, and its name is released before
    // it is freed.
    if (jit_matrix) {
        if (debug) object_post(nullptr, "release matrix: %s\n", name.c_str());
        jit_object_unregister(jit_matrix);
        jit_object_free(jit_matrix);
        jit_matrix = nullptr;
    }
    // Cleared even when no matrix existed.
    jit_data = nullptr;
}

// ---------------------------------------------------------------- drawing one cell

bool Text_Matrix::cell_geometry(const Text_Cell& cell, bool wide, int& xs, int& ys, int& draw_w) const {
    // Only draw_text calls this, after checking inst. Returns whether the Push 1 layout applies.
    ys = cell.y;
    draw_w = cell.w;
    if (inst->mode() != Lumadeck::Mode::Push1) {
        xs = cell.x;
        return false;
    }
    // In Push 1 mode, x comes from the column and the block gap rather than from cell.x; a
    // half-width cell halves both x and the drawn width.
    xs = (cell.w + Push1_Layout::BLOCK_GAP) * cell.col + x_offs;
    if (!wide) {
        xs /= 2;
        draw_w /= 2;
    }
    return true;
}

// Both caches, made together in the cell's current size; the one this pass draws into.
Pixel_Cache* Text_Matrix::prepare_caches(Text_Cell& cell, bool overlay_pass) {
    // If either cache is missing or has another size, both are remade, so after this call the
    // normal and overlay pictures share the cell's current size.
    if (!cell.render_buf || !cell.render_buf->has_size(cell.w, cell.h) || !cell.overlay_buf ||
        !cell.overlay_buf->has_size(cell.w, cell.h)) {
        if (IMAX_Lumadeck_Output* out = output())
            out->trace("Create new render buf for: %s %dx%d: %dx%d", name.c_str(), cell.col, cell.row, cell.w, cell.h);
        cell.render_buf = std::make_unique<Pixel_Cache>(cell.w, cell.h);
        cell.overlay_buf = std::make_unique<Pixel_Cache>(cell.w, cell.h);
    }
    return overlay_pass ? cell.overlay_buf.get() : cell.render_buf.get();
}

bool Text_Matrix::draw_text(int32_t col, int32_t row, const char* text, bool wide, bool overlay_pass) {
    Critical_Region region;  // before the matrix's mutex: the display library's lock order
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Nothing is drawn in Matrix mode or before the host objects exist, and the cell stays dirty
    // for refresh.
    if (!text_ready() || !inst || inst->mode() == Lumadeck::Mode::Matrix) return false;
    IMAX_Lumadeck_Output* out = output();
    if (!inside(col, row)) {
        if (out) out->err("draw_text: Invalid cell: %s %dx%d", name.c_str(), col, row);
        return false;
    }
    Text_Cell& cell = cell_at(col, row);
    // A null text is drawn as empty.
    if (!text) text = "";
    // refresh passes the cell's own string; comparing the pointers skips assigning a string to
    // itself.
    if (text != cell.text.c_str()) cell.text = text;
    uint8_t* frame = inst->get_display_buf(Lumadeck_Instance::OWN_MODE, Lumadeck_Instance::CURRENT_BUFFER);
    int xs = 0, ys = 0, draw_w = 0;
    const bool push1 = cell_geometry(cell, wide, xs, ys, draw_w);
    Pixel_Cache& cache = *prepare_caches(cell, overlay_pass);
    // A non-zero overlay alpha replaces the background colour, for empty and non-empty text alike.
    const bool use_overlay = cell.overlay[3] != 0.0f;
    const float* bgc = use_overlay ? cell.overlay : cell.bg;
    if (*text == '\0') {
        if (out)
            out->debug("draw_text(empty): name: %s: xs: %d, ys: %d, w: %d, h: %d, draw_w: %d, use_overlay: %d, bg: "
                       "%.2f.%.2f.%.2f.%.2f, draw_bg: %d",
                       name.c_str(), xs, ys, cell.w, cell.h, draw_w, use_overlay, bgc[0], bgc[1], bgc[2], bgc[3],
                       overlay_pass);
        // The overlay pass of an empty cell draws nothing, and its cache is not marked filled.
        if (overlay_pass) return true;
        draw_empty(cell, cache, frame, xs, ys, draw_w, bgc);
    } else {
        // For Push 1, Push1_Text splits the line into the text to show and the codes to paint as
        // glyphs.
        const Push1_Text line(push1 ? text : nullptr);
        const char* shown = push1 ? line.text() : text;
        rasterise(cell, shown, bgc, overlay_pass);
        if (out)
            out->debug("draw_text: matrix: %s: text: '%s', len: %d, xs: %d, ys: %d, w: %d, h: %d, draw_w: %d, buf "
                       "%p, font: %s, size: %d, align: %d, bg: %f.%f.%f.%f",
                       name.c_str(), shown, int(std::strlen(shown)), xs, ys, cell.w, cell.h, draw_w,
                       static_cast<void*>(frame), cell.font.c_str(), cell.size, cell.align, bgc[0], bgc[1], bgc[2],
                       bgc[3]);
        copy_pixels(cell, cache, frame, xs, ys, draw_w, overlay_pass, push1);
        draw_overlay(frame, true, true, false);
        // Glyphs are painted after the text, so they stay on top of it.
        if (push1) paint_control_codes(frame, cell, line, wide, xs, draw_w);
    }
    // A bar value other than 100 passes the cell on to render.
    if (cell.v != 100) render(cell);
    // The cell shows its text now, whoever asked for the drawing: a refresh
    // must not draw it again over what its caller paints next (glyphs).
    if (!overlay_pass) cell.dirty = false;
    return true;
}

// An empty cell is its background colour, in the cache and on the display.
void Text_Matrix::draw_empty(const Text_Cell& cell, Pixel_Cache& cache, uint8_t* frame, int xs, int ys, int draw_w,
                             const float* bgc) {
    // The packed colour is split high byte first. Example: pure red packs to 0x1F00 and is stored
    // as 1F 00.
    const int32_t value = get_colour(bgc, 1.0f, false);
    const uint8_t px[2] = {uint8_t(value >> 8), uint8_t(value & 0xFF)};
    // Only draw_w columns of the cache are filled, limited by its width; for a half-width cell,
    // the cache's right half keeps what it had.
    const int cached_w = std::min(draw_w, cache.width());
    const int cached_rows = std::min(cell.h, cache.height());
    if (cached_w > 0 && cached_rows > 0)
        Pixel_Row::fill_rows(cache.pixel(0, 0), size_t(cache.width()) * Pixel_Cache::BYTES_PER_PIXEL, cached_rows, px,
                             cached_w);
    // The cell's rows and columns that fall on the display.
    const int64_t c0 = std::max<int64_t>(0, -int64_t(xs)), c1 = std::min<int64_t>(draw_w, int64_t(W) - xs);
    const int64_t r0 = std::max<int64_t>(0, -int64_t(ys)), r1 = std::min<int64_t>(cell.h, int64_t(H) - ys);
    // Example: xs -10 with draw_w 50 gives c0 10 and c1 50 (on a display wider than 40), so cell
    // columns 10 to 49 land on display x 0 to 39.
    if (c0 < c1 && r0 < r1)
        Pixel_Row::fill_rows(frame + Push2_Frame::offset(int(xs + c0), int(ys + r0)), Push2_Frame::LINE_BYTES, r1 - r0,
                             px, c1 - c0);
    cache.mark_filled();
}

// Sends the cell's text and colours to the host's text object and draws it
// into the char matrix, erased to the background first.
void Text_Matrix::rasterise(const Text_Cell& cell, const char* display_text, const float* bgc, bool overlay_pass) {
    const Jit_Symbols& s = syms();
    // The overlay pass draws white on black for the bar picture. Otherwise auto_fg picks white on
    // a dark background (luminance below 0.5) and black on a light one; without auto_fg, fg is
    // used.
    const float* ink = overlay_pass ? COL_WHITE
                       : cell.auto_fg ? (luminance(bgc) < 0.5 ? COL_WHITE : COL_BLACK)
                                      : cell.fg;
    float colour[4] = {ink[0], ink[1], ink[2], ink[3]};
    const float* erase_src = overlay_pass ? COL_BLACK : bgc;
    float erase[4] = {erase_src[0], erase_src[1], erase_src[2], erase_src[3]};
    // An empty font or face name gives null, which leaves the text object's current one in place.
    symbol* font = cell.font.empty() ? nullptr : cached_symbol(font_sym, cell.font);
    symbol* face = cell.face.empty() ? nullptr : cached_symbol(face_sym, cell.face);
    // With the same font and face in place nothing is sent twice; a new
    // font or face gets everything, in the order it always had.
    const bool same_font = sent.known && (!font || font == sent.font) && (!face || face == sent.face);
    atom a;
    Critical_Region region;
    // Each attribute is sent only when the font or face changed, or when its value differs from
    // what sent records.
    if (!same_font || !std::equal(colour, colour + 4, sent.colour))
        jit_attr_setfloat_array(jit_text, s.color, 4, colour);
    if (!same_font || cell.align != sent.align) jit_attr_setlong(jit_text, s.align, cell.align);
    if (!same_font || cell.size != sent.size) {
        // Hosts with only the 3-D text object get the size as an x and y scale of size /
        // TEXT_SCALE_UNIT.
        if (Jit_Text_Class::takes_size(maxversion())) {
            jit_attr_setlong(jit_text, s.size, cell.size);
        } else {
            float scale[3] = {float(cell.size) / TEXT_SCALE_UNIT, float(cell.size) / TEXT_SCALE_UNIT, 1.0f};
            jit_attr_setfloat_array(jit_text, s.scale, 3, scale);
        }
    }
    if (font && !same_font) {
        jit_atom_setsym(&a, font);
        jit_object_method_typed(jit_text, s.font, 1, &a, nullptr);
    }
    if (face && !same_font) {
        jit_atom_setsym(&a, face);
        jit_object_method_typed(jit_text, s.face, 1, &a, nullptr);
    }
    // sent is updated here, so the next cell compares against this one.
    remember_style(colour, cell, font, face);
    // The erase colour is tracked apart from the style, so a font change does not resend it.
    if (!sent.erase_known || !std::equal(erase, erase + 4, sent.erase)) {
        jit_attr_setfloat_array(jit_render, s.erase_color, 4, erase);
        std::copy(erase, erase + 4, sent.erase);
        sent.erase_known = true;
    }
    // The order matters: erase to the background, set the text, draw the clients into the char
    // matrix, then swap. After the swap, copy_pixels reads the result from jit_data.
    jit_object_method(jit_render, s.erase);
    // Each distinct text is interned as a symbol by gensym.
    jit_atom_setsym(&a, gensym(display_text));
    jit_object_method_typed(jit_text, s.text, 1, &a, nullptr);
    jit_object_method(jit_render, s.drawclients);
    jit_object_method(jit_render, s.swap);
}

void Text_Matrix::remember_style(const float colour[4], const Text_Cell& cell, symbol* font, symbol* face) {
    sent.known = true;
    std::copy(colour, colour + 4, sent.colour);
    sent.align = cell.align;
    sent.size = cell.size;
    // A null font or face keeps the last one sent, which is what the text object still uses.
    if (font) sent.font = font;
    if (face) sent.face = face;
}

// Converts the rasterised cell into display pixels: into the cache, and
// into the frame unless this is the overlay pass. Only points on the
// display are written. On the Push 1 display the lower half of the
// rendered rows fills the cell at twice its height.
void Text_Matrix::copy_pixels(const Text_Cell& cell, Pixel_Cache& cache, uint8_t* frame, int xs, int ys, int draw_w,
                              bool overlay_pass, bool push1) {
    // c0 to c1 are the cell columns that are on the display, inside the char matrix and inside the
    // cache.
    const int64_t c0 = std::max<int64_t>(0, -int64_t(xs));
    const int64_t c1 = std::min<int64_t>({int64_t(draw_w), int64_t(W) - xs, int64_t(jit_w), int64_t(cache.width())});
    // The cache counts as filled even when no column is visible.
    cache.mark_filled();
    if (c0 >= c1) return;
    const int h = std::min(cell.h, cache.height());
    for (int m = 0; m < h; ++m) {
        const int64_t y = int64_t(ys) + m;
        if (y < 0 || y >= H) continue;
        // For Push 1, src_row starts at cell.h - 1 - cell.h / 2 and advances every second row.
        // Example: cell.h 10 reads rows 4, 5, 5, 6, 6, 7, 7, 8, 8, 9.
        const int src_row = push1 ? cell.h - 1 - cell.h / 2 + (m + 1) / 2 : m;
        // A source row outside the char matrix leaves that cache row as it was.
        if (src_row < 0 || src_row >= jit_h) continue;
        const uint8_t* src = jit_data + size_t(src_row) * size_t(jit_rowbytes) + size_t(c0) * PLANES;
        uint8_t* cached = cache.pixel(int(c0), m);
        // Converts the matrix's ARGB chars into two-byte pixels in the cache; the frame then gets
        // a plain byte copy, so both hold the same pixels.
        Pixel_Row::from_argb(src, cached, int(c1 - c0));
        if (!overlay_pass)
            std::memcpy(frame + Push2_Frame::offset(int(xs + c0), int(y)), cached,
                        size_t(c1 - c0) * Push2_Frame::BYTES_PER_PIXEL);
    }
}

// A full-width block's glyphs go where the Push 1 display has them. A
// half-width cell's text starts at half its block's x, so its glyphs keep
// the same place relative to that text (character i in box i) and end at
// the cell's edge with the text: placed as full-width blocks, they would
// fall on the next cells' text, or off the display.
void Text_Matrix::paint_control_codes(uint8_t* frame, const Text_Cell& cell, const Push1_Text& line, bool wide, int xs,
                                      int draw_w) {
    for (int i = 0; i < int(line.size()); ++i) {
        const unsigned char code = line.code(i);
        if (code == Push1_Text::NO_CODE) continue;
        // A half-width cell's glyphs are placed from xs using box 0's positions, and x_end clips
        // them at xs + draw_w.
        if (wide) render_p1_char(frame, cell.col, cell.row, i, code);
        else paint_glyph(frame, cell.col, cell.row, i, code, int64_t(xs) + Push1_Glyphs::box_x(cell_w, 0, i),
                         int64_t(xs) + draw_w);
    }
}

// One control code's glyph in its box on the Push 1 display (Push1_Glyphs).
bool Text_Matrix::render_p1_char(uint8_t* buf, int col, int row, int index, unsigned char code) {
    // Clipped only at the display width.
    return paint_glyph(buf, col, row, index, code, Push1_Glyphs::box_x(cell_w, col, index), Push2_Frame::WIDTH);
}

bool Text_Matrix::paint_glyph(uint8_t* buf, int col, int row, int index, unsigned char code, int64_t x0,
                              int64_t x_end) {
    // The glyph's top is the row times pitch_y.
    const int64_t y0 = int64_t(pitch_y) * row;
    IMAX_Lumadeck_Output* out = output();
    // x0 is clamped into int range only so it can be printed.
    if (out)
        out->debug("render p1 char: x: %d, y: %d, index: %d, '%d', draw_w: %d, xs: %d", col, row, index, code,
                   Push1_Glyphs::advance_base(cell_w), int(clamp64(x0, INT32_MIN, INT32_MAX)));
    if (!Push1_Glyphs::has_glyph(code)) {
        // Only the control codes have glyphs; anything else would read past the table.
        if (out) out->err("render_p1_char: Invalid code: %d", code);
        return false;
    }
    // The code is checked before the buffer, so an invalid code is reported even when there is no
    // buffer.
    if (!buf) return false;
    Push1_Glyphs::paint(buf, x0, y0, code, x_end);
    return true;
}

// ---------------------------------------------------------------- refresh

int Text_Matrix::get_num_dirty() const {
    // The mutex is recursive, so refresh can count while it holds the lock.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    int n = 0;
    for (size_t i = 0, count = size_t(cells_x) * cells_y; i < count; ++i) n += cells[i].dirty ? 1 : 0;
    return n;
}

// Null for a position outside the grid.
Text_Cell* Text_Matrix::get_cell(int32_t col, int32_t row) {
    return inside(col, row) ? &cell_at(col, row) : nullptr;
}

int Text_Matrix::refresh(bool timer, bool force, const char* caller) {
    Critical_Region region;  // before the matrix's mutex: the display library's lock order
    std::lock_guard<std::recursive_mutex> lock(mutex);
    Lumadeck* engine = inst ? inst->engine : nullptr;
    IMAX_Lumadeck_Output* out = output();
    // Logs only at render log level 1, and only when there is an output.
    const bool log = engine && engine->log_render() == 1 && out;
    const bool on_timer = engine && engine->on_timer;
    const bool has_view = engine && engine->features.has_view;
    const bool updating = inst && inst->updating;
    const int num_dirty = get_num_dirty();
    if (log)
        out->trace("refresh: name %s, timer: %d, force: %d, refresh_on_timer: %d, is_updating: %d, num_dirty: %d",
                   name.c_str(), timer, force, on_timer, updating, num_dirty);
    // With timer refresh on, only the timer's calls draw unless forced; when the instance is not
    // updating, only forced calls draw.
    if (on_timer && !timer && !force) return 0;
    if (!updating && !force) return 0;
    const auto start = std::chrono::steady_clock::now();
    int updated = 0, views = 0;
    bool highlight_hit = false;
    for (size_t i = 0, count = size_t(cells_x) * cells_y; i < count; ++i) {
        Text_Cell& cell = cells[i];
        // A cell that failed to draw stays dirty for the next refresh, even after its bar is
        // drawn.
        bool drawn = true;
        if (cell.dirty) {
            // Only dirty cells in the highlighted column or row trigger a redraw of the
            // highlights, done once after the loop so they lie over the new text.
            if ((show_highlight_col && cell.col == highlight_col) || (show_highlight_row && cell.row == highlight_row))
                highlight_hit = true;
            drawn = draw_text(cell.col, cell.row, cell.text.c_str(), p1_wide, false);
            // With a view, the cell is drawn a second time; that pass writes the overlay cache
            // rather than copying text into the frame.
            if (drawn && has_view) draw_text(cell.col, cell.row, cell.text.c_str(), p1_wide, true);
            if (drawn) {
                cell.dirty = false;
                ++updated;
            }
        }
        if (cell.value_changed) {
            // views counts the bars that render_bar reports as drawn.
            if (render_bar(cell)) ++views;
            if (drawn) cell.dirty = false;
            cell.value_changed = false;
        }
    }
    const long ms = elapsed_ms(start);
    if (highlight_hit) draw_highlights(nullptr, false, -1.0f);
    if (updated || views) update_display = true;
    if (log) {
        if (updated || views)
            out->info("Text_Matrix::refresh: %s, timer: %d, force: %d, w: %d, h: %d, updated: %d, view: %d, ms: %d, "
                      "caller: %s, update_display: %d, num_dirty: %d",
                      name.c_str(), timer, force, cells_x, cells_y, updated, views, int(ms), caller ? caller : "",
                      update_display, num_dirty);
        else
            out->trace("Text_Matrix::refresh: %s, w: %d, h: %d, updated: %d, view: %d, ms: %d, caller: %s, "
                       "update_display: %d, num_dirty: %d",
                       name.c_str(), cells_x, cells_y, updated, views, int(ms), caller ? caller : "", update_display,
                       num_dirty);
    }
    // Returns the number of cells drawn, or the number of bars when no cell was drawn; returns 0
    // when the refresh was skipped.
    return updated ? updated : views;
}

// ---------------------------------------------------------------- colours

int32_t Text_Matrix::get_colour(float r, float g, float b, float a, bool grey) {
    r = unit(r), g = unit(g), b = unit(b), a = unit(a);
    // With grey, each channel becomes the luminance weighted 0.299, 0.587 and 0.114.
    if (grey) r = g = b = unit(0.299f * r + 0.587f * g + 0.114f * b);
    // Alpha scales every channel toward black, with 5-bit red and blue and 6-bit green. Example: r
    // 1, g 0.5, b 0, a 1 gives R 31, G 31, B 0.
    const int32_t R = std::min(int32_t(r * 31 * a), 31);
    const int32_t G = std::min(int32_t(g * 63 * a), 63);
    const int32_t B = std::min(int32_t(b * 31 * a), 31);
    // R goes to bits 8 to 12 and B to bits 3 to 7; green is split, with its low three bits in 13
    // to 15 and its high three in 0 to 2. Example: R 31, G 31, B 0 gives 0x1F00 | 0xE000 | 3 =
    // 0xFF03, and white gives 0xFFFF.
    return (R << 8) | (B << 3) | ((G & 7) << 13) | ((G >> 3) & 7);
}

int32_t Text_Matrix::get_colour(const float rgb[3], float a, bool grey) {
    return get_colour(rgb[0], rgb[1], rgb[2], a, grey);
}

// Works in the other direction on another format: a 0xRRGGBB integer becomes three floats from 0
// to 1. Example: 0xFF8000 gives 1, about 0.502, and 0.
void Text_Matrix::get_colour(int32_t colour, float rgb[3]) {
    rgb[0] = float(((colour >> 16) & 0xFF) / 255.0);
    rgb[1] = float(((colour >> 8) & 0xFF) / 255.0);
    rgb[2] = float((colour & 0xFF) / 255.0);
}
