#include "text/Text_Matrix.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "Critical_Region.h"
#include "text/Jit_Text_Class.h"
#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Instance.h"
#include "Pixel_Row.h"
#include "Push2_Frame.h"
#include "jit_host.h"

namespace {

// The names the host's matrix and text objects know, interned once.
struct Jit_Symbols {
    symbol* position = gensym("position");
    symbol* font = gensym("font");
    symbol* face = gensym("face");
    symbol* color = gensym("color");
    symbol* align = gensym("align");
    symbol* size = gensym("size");
    symbol* scale = gensym("scale");
    symbol* erase = gensym("erase");
    symbol* erase_color = gensym("erase_color");
    symbol* text = gensym("text");
    symbol* drawclients = gensym("drawclients");
    symbol* swap = gensym("swap");
    symbol* jit_gl_render = gensym("jit_gl_render");
    symbol* drawto = gensym("drawto");
    symbol* jit_gl_text = gensym("jit_gl_text");
    symbol* jit_gl_text3d = gensym("jit_gl_text3d");
    symbol* courier_new = gensym("Courier New");
    symbol* bold = gensym("bold");
    symbol* jit_matrix = gensym("jit_matrix");
    symbol* char_type = gensym("char");
    symbol* getdata = gensym("getdata");
    symbol* getinfo = gensym("getinfo");
    symbol* setinfo = gensym("setinfo");
};

const Jit_Symbols& syms() {
    static const Jit_Symbols s;
    return s;
}

constexpr int W = Push2_Frame::WIDTH;
constexpr int H = Push2_Frame::HEIGHT;
constexpr int PLANES = 4;             // the char matrix: alpha, red, green, blue
constexpr int P1_CELL_GAP = 8;        // extra pixels between Push 1 blocks
constexpr int P1_MAX_CHARS = 17;      // characters of one Push 1 block
constexpr unsigned char NO_CODE = 0xFF;  // a position without a control code
// Control-code glyphs: 32 codes of 8 rows of 5 dots, a dot 2 x 4 pixels,
// lit in amber (pixel 0x04DF as a colour value). Characters advance by
// cell_w / 15 - 3 pixels from 11 pixels into the block.
constexpr int P1_GLYPHS = 32, P1_GLYPH_ROWS = 8, P1_GLYPH_COLS = 5;
constexpr int P1_DOT_W = 2, P1_DOT_H = 4;
constexpr int P1_GLYPH_ADVANCE_DIV = 15, P1_GLYPH_LEFT = 11;
constexpr int32_t P1_GLYPH_INK = 0xDF04;
constexpr float TEXT_SCALE_UNIT = 9.0f;
constexpr float P1_POSITION_X = -4.5f, POSITION_Y = -0.5f;
// Pixel geometry beyond this is refused: it cannot show on the display and
// would only overflow the arithmetic.
constexpr int32_t MAX_EXTENT = 1 << 16;
// The pixels of all cells together, which their caches and the char matrix
// hold: a grid may reach far past the display, but never ask for more
// memory than about a hundred displays' worth.
constexpr int64_t MAX_GRID_PIXELS = int64_t(1) << 24;
constexpr float P1_AMBER[4] = {1.0f, 0.6f, 0.0f, 1.0f};
constexpr int P1_ALIGN = 0, P1_SIZE = 20;
constexpr double GROUP_TAIL = 0.8;    // connectors end in black after this share of the end cell
constexpr int HIGHLIGHT_SIDE = 3;     // thickness of the highlight rectangles' sides
constexpr float PULSE_RISE = 0.25f, PULSE_FALL = 0.1f, PULSE_MIN = 0.4f, PULSE_MAX = 1.0f;
constexpr double PULSE_FLOOR = 0.4;   // the falling intensity is compared in double precision
constexpr int32_t VALUE_MASK = 0xFFFF;

int32_t round_up_4(int32_t w) {
    return w > 0 && w % 4 != 0 ? w - w % 4 + 4 : w;
}

float unit(float v) {
    if (!(v > 0.0f)) return 0.0f;  // NaN too
    return v > 1.0f ? 1.0f : v;
}

double luminance(const float* c) {
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
}

void put_value(uint8_t* buf, int x, int y, int32_t value) {
    uint8_t* p = buf + Push2_Frame::offset(x, y);
    p[0] = uint8_t((value >> 8) & 0xFF);
    p[1] = uint8_t(value & 0xFF);
}

void put_clipped(uint8_t* buf, int64_t x, int64_t y, int32_t value) {
    if (x >= 0 && x < W && y >= 0 && y < H) put_value(buf, int(x), int(y), value);
}

void copy_pixel(const uint8_t* from, uint8_t* to) {
    to[0] = from[0];
    to[1] = from[1];
}

// A run of n pixels of one colour.
void fill_pixels(uint8_t* dst, const uint8_t px[2], int64_t n) {
    for (int64_t i = 0; i < n; ++i, dst += 2) copy_pixel(px, dst);
}

int64_t clamp64(int64_t v, int64_t lo, int64_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// A bar position in pixels: truncated toward zero and clamped to just
// outside the cell on either side, which keeps every comparison with a
// column of the cell as it was.
int64_t bar_px(double v, int64_t width) {
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    if (v < -1.0) return -1;
    if (v > double(width + 1)) return width + 1;
    return int64_t(v);
}

// The Push 1 display shows at most 17 characters of printable ASCII; the
// other bytes become blanks, and control codes are kept to be painted as glyphs.
const char* p1_display_text(const char* text, char* shown, unsigned char* codes) {
    size_t n = 0;
    for (; n < P1_MAX_CHARS && text[n]; ++n) {
        const unsigned char ch = static_cast<unsigned char>(text[n]);
        shown[n] = ch >= 32 && ch < 128 ? char(ch) : ' ';
        codes[n] = ch < 32 ? ch : NO_CODE;
    }
    shown[n] = '\0';
    for (size_t i = n; i < P1_MAX_CHARS; ++i) codes[i] = NO_CODE;
    return shown;
}

symbol* cached_symbol(symbol*& slot, const std::string& text) {
    if (!slot || std::strcmp(slot->s_name, text.c_str()) != 0) slot = gensym(text.c_str());
    return slot;
}

// A char matrix of four planes, w x h.
t_jit_matrix_info char_matrix_info(int32_t w, int32_t h) {
    t_jit_matrix_info info;
    jit_matrix_info_default(&info);
    info.type = syms().char_type;
    info.planecount = PLANES;
    info.dimcount = 2;
    info.dim[0] = w;
    info.dim[1] = h;
    return info;
}

long elapsed_ms(std::chrono::steady_clock::time_point since) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

}  // namespace

// A requested grid, after keeping (-1), the 0 -> 1 rule and the automatic sizes.
struct Text_Matrix::Layout {
    int32_t cells_x, cells_y, cell_w, cell_h, x_offs, y_offs, total_w, total_h, sep_x, sep_y;
    bool cells_changed = false;
    bool changed = false;
    const char* bad_field = nullptr;  // set when the request is refused
    int64_t bad_value = 0;
};

// A run of cell indexes first..last-1 along one axis.
struct Text_Matrix::Span {
    int32_t first, last;
};

// Where the columns of a cell's bar fall. Computed in double precision and
// truncated toward zero; positions are clamped just outside the cell.
struct Text_Matrix::Bar_Geometry {
    enum Kind { FILLED, UNFILLED, WHITE };

    explicit Bar_Geometry(const Text_Cell& cell) : width(cell.w) {
        ranged = cell.range_start != -1 && cell.range_end != -1;
        bw = ranged ? std::trunc((double(cell.range_end) - cell.range_start) / 100.0 * width) : double(width);
        const double start = std::trunc(cell.range_start / 100.0 * width);
        const double visible_d = std::trunc(cell.v / 100.0 * bw);
        start_px = bar_px(start, width);
        end_px = bar_px(std::trunc(cell.range_end / 100.0 * width), width);
        visible = bar_px(visible_d, width);
        vis_end = bar_px(start + visible_d, width);
        full_width = !ranged || bw == double(width);
    }

    // A full-width bar shows the normal picture left of the value. A ranged
    // bar has a white frame around its window and is unfilled inside the
    // window right of the value.
    Kind classify(int64_t c, bool frame_row) const {
        if (full_width) return c < visible ? FILLED : UNFILLED;
        const bool on_frame = frame_row && start_px <= c && c <= end_px;
        if (vis_end < c && c < end_px - 1) return on_frame ? WHITE : UNFILLED;
        if (c == start_px || c == end_px - 1 || on_frame) return WHITE;
        return FILLED;
    }

    int64_t width;
    bool ranged = false, full_width = true;
    double bw = 0;
    int64_t start_px = 0, end_px = 0, visible = 0, vis_end = 0;
};

constexpr float Text_Matrix::COL_WHITE[4];
constexpr float Text_Matrix::COL_BLACK[4];

Text_Matrix::Text_Matrix(Lumadeck_Instance* inst, const std::string& name, bool p1, int32_t cells_x,
                         int32_t cells_y, int32_t id, int32_t cell_w, int32_t cell_h, int32_t sep_x, int32_t sep_y)
    : inst(inst), id(id), p1(p1) {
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
    Text_Matrix::set_dims(cells_x, cells_y, cell_w, cell_h, 0, 0, 0, 0, sep_x, sep_y, false);
}

Text_Matrix::~Text_Matrix() {
    release_text();
}

IMAX_Lumadeck_Output* Text_Matrix::output() const {
    return inst ? inst->output() : nullptr;
}

// ---------------------------------------------------------------- layout

Text_Matrix::Layout Text_Matrix::requested_layout(int32_t cx, int32_t cy, int32_t cw, int32_t ch, int32_t xo,
                                                  int32_t yo, int32_t tw, int32_t th, int32_t sx,
                                                  int32_t sy) const {
    auto keep = [](int32_t v, int32_t current) { return v == -1 ? current : v; };
    Layout l{keep(cx, cells_x), keep(cy, cells_y), keep(cw, cell_w), keep(ch, cell_h), keep(xo, x_offs),
             keep(yo, y_offs), keep(tw, total_w), keep(th, total_h), keep(sx, sep_x), keep(sy, sep_y)};
    if (l.cells_x == 0) l.cells_x = 1;
    if (l.cells_y == 0) l.cells_y = 1;
    const bool totals_changed = l.total_w != total_w || l.total_h != total_h;
    l.cells_changed = l.cells_x != cells_x || l.cells_y != cells_y;
    l.changed = l.cells_changed || l.cell_w != cell_w || l.cell_h != cell_h || totals_changed ||
                l.sep_x != sep_x || l.sep_y != sep_y;
    if (!check_values(l)) return l;
    if (totals_changed) l.cell_w = l.cell_h = 0;
    if (l.total_w == 0) l.total_w = W;
    if (l.total_h == 0) l.total_h = H;
    if (l.cell_w == 0) l.cell_w = (l.total_w - (l.cells_x - 1) * l.sep_x) / l.cells_x;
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
    auto refuse = [&l](const char* field, int64_t v) {
        l.bad_field = field;
        l.bad_value = v;
        return false;
    };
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
    if (l.cells_changed) {
        cells.reset(new Text_Cell[size_t(l.cells_x) * l.cells_y]);
        row_extra.assign(size_t(l.cells_y), 0);
    }
    cells_x = l.cells_x, cells_y = l.cells_y, cell_w = l.cell_w, cell_h = l.cell_h;
    x_offs = l.x_offs, y_offs = l.y_offs, total_w = l.total_w, total_h = l.total_h;
    sep_x = l.sep_x, sep_y = l.sep_y, pitch_x = cell_w + sep_x, pitch_y = cell_h + sep_y;
    const int32_t tallest = place_cells();
    if (!text_ready()) {
        if (!set_up_text(tallest)) {
            if (IMAX_Lumadeck_Output* out = output()) out->err("No render buf setup");
            return false;
        }
    } else if (l.changed) {
        resize_text(tallest);
    }
    if (l.changed) fill(0);
    if (!l.cells_changed) update("set_dims", 0, 0, cells_x, cells_y, [](Text_Cell& c) { c.dirty = true; });
    return l.changed;
}

// Places every cell; the first rows take the pixels that the division left
// over, one each. Returns the tallest cell height.
int32_t Text_Matrix::place_cells() {
    const int32_t leftover = total_h - cells_y * pitch_y;
    for (int32_t r = 0; r < cells_y; ++r) {
        const int32_t extra = leftover > 0 ? std::min(r, leftover) : 0;
        row_extra[size_t(r)] = extra;
        for (int32_t c = 0; c < cells_x; ++c) {
            Text_Cell& cell = cell_at(c, r);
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
    if (!create_text(cell_w, tallest)) return false;
    send_text_defaults();
    return true;
}

// The text position for the display mode, the default font and face.
void Text_Matrix::send_text_defaults() {
    const Lumadeck::Mode mode = inst ? inst->mode() : Lumadeck::Mode::Text;
    float position[3] = {0.0f, POSITION_Y, 0.0f};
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
    sent.font = s.courier_new;
    sent.face = s.bold;
}

void Text_Matrix::read_matrix_info() {
    t_jit_matrix_info info;
    jit_matrix_info_default(&info);
    jit_object_method(jit_matrix, syms().getinfo, &info);
    jit_w = int32_t(info.dim[0]);
    jit_h = info.dimcount > 1 ? int32_t(info.dim[1]) : 1;
    jit_rowbytes = info.dimcount > 1 ? info.dimstride[1] : info.dim[0] * PLANES;
    text_w = jit_w;
}

bool Text_Matrix::create_text(int32_t w, int32_t h) {
    IMAX_Lumadeck_Output* out = output();
    w = round_up_4(w);
    if (out && out->is_debug()) object_post(nullptr, "Creating text matrix: %s, %dx%d\n", name.c_str(), w, h);
    text_w = w;
    t_jit_matrix_info info = char_matrix_info(w, h);
    jit_matrix = jit_object_new(syms().jit_matrix, &info);
    if (!jit_matrix) {
        if (out) out->err("Cannot create matrix");
    } else {
        if (out) out->debug("Created matrix: %s", matrix_sym->s_name);
        Critical_Region region;
        if (bind_char_matrix()) create_text_objects();
    }
    if (text_ready()) return true;
    if (out) out->err("Text rendering not available");
    return false;
}

// Fetches the char matrix's data and registers it under the matrix's name,
// which the render and text objects draw into.
bool Text_Matrix::bind_char_matrix() {
    IMAX_Lumadeck_Output* out = output();
    jit_data = static_cast<uint8_t*>(jit_object_method(jit_matrix, syms().getdata));
    if (!jit_data) {
        if (out) out->err("Cannot retrieve text render buffer");
        return false;
    }
    if (!jit_object_register(jit_matrix, matrix_sym)) {
        // Another object holds the name: drawing would land in it.
        if (out) out->err("Cannot register text matrix: %s", matrix_sym->s_name);
        jit_data = nullptr;
        return false;
    }
    read_matrix_info();
    return true;
}

void Text_Matrix::create_text_objects() {
    IMAX_Lumadeck_Output* out = output();
    const Jit_Symbols& s = syms();
    sent = Sent_Style{};
    jit_render = jit_object_new(s.jit_gl_render, matrix_sym);
    if (!jit_render) {
        if (out) out->err("Cannot create render");
    } else {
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
    if (jit_render) {
        float black[4] = {COL_BLACK[0], COL_BLACK[1], COL_BLACK[2], COL_BLACK[3]};
        jit_attr_setfloat_array(jit_render, s.erase_color, 4, black);
    }
}

// Resizes the char matrix for a changed cell size; it is registered again
// under its name and the render object pointed at it again.
bool Text_Matrix::resize_text(int32_t tallest) {
    Critical_Region region;
    jit_object_unregister(jit_matrix);
    t_jit_matrix_info info = char_matrix_info(round_up_4(cell_w), tallest);
    jit_object_method(jit_matrix, syms().setinfo, &info);
    if (!bind_char_matrix()) return false;  // the next layout makes the objects again
    jit_attr_setsym(jit_render, syms().drawto, matrix_sym);
    return true;
}

void Text_Matrix::release_text() {
    const bool debug = output() && output()->is_debug();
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
    if (jit_matrix) {
        if (debug) object_post(nullptr, "release matrix: %s\n", name.c_str());
        jit_object_unregister(jit_matrix);
        jit_object_free(jit_matrix);
        jit_matrix = nullptr;
    }
    jit_data = nullptr;
}

// ---------------------------------------------------------------- drawing one cell

bool Text_Matrix::cell_geometry(const Text_Cell& cell, bool wide, int& xs, int& ys, int& draw_w) const {
    ys = cell.y;
    draw_w = cell.w;
    if (inst->mode() != Lumadeck::Mode::Push1) {
        xs = cell.x;
        return false;
    }
    xs = (cell.w + P1_CELL_GAP) * cell.col + x_offs;
    if (!wide) {
        xs /= 2;
        draw_w /= 2;
    }
    return true;
}

// Both caches, made together in the cell's current size; the one this pass draws into.
Pixel_Cache* Text_Matrix::prepare_caches(Text_Cell& cell, bool overlay_pass) {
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
    if (!text_ready() || !inst || inst->mode() == Lumadeck::Mode::Matrix) return false;
    IMAX_Lumadeck_Output* out = output();
    if (!inside(col, row)) {
        if (out) out->err("draw_text: Invalid cell: %s %dx%d", name.c_str(), col, row);
        return false;
    }
    Text_Cell& cell = cell_at(col, row);
    if (!text) text = "";
    if (text != cell.text.c_str()) cell.text = text;
    uint8_t* frame = inst->get_display_buf(Lumadeck_Instance::OWN_MODE, Lumadeck_Instance::CURRENT_BUFFER);
    int xs = 0, ys = 0, draw_w = 0;
    const bool push1 = cell_geometry(cell, wide, xs, ys, draw_w);
    Pixel_Cache& cache = *prepare_caches(cell, overlay_pass);
    const bool use_overlay = cell.overlay[3] != 0.0f;
    const float* bgc = use_overlay ? cell.overlay : cell.bg;
    if (*text == '\0') {
        if (out)
            out->debug("draw_text(empty): name: %s: xs: %d, ys: %d, w: %d, h: %d, draw_w: %d, use_overlay: %d, bg: "
                       "%.2f.%.2f.%.2f.%.2f, draw_bg: %d",
                       name.c_str(), xs, ys, cell.w, cell.h, draw_w, use_overlay, bgc[0], bgc[1], bgc[2], bgc[3],
                       overlay_pass);
        if (overlay_pass) return true;
        draw_empty(cell, cache, frame, xs, ys, draw_w, bgc);
    } else {
        char p1_text[P1_MAX_CHARS + 1];
        unsigned char codes[P1_MAX_CHARS];
        const char* shown = push1 ? p1_display_text(text, p1_text, codes) : text;
        rasterise(cell, shown, bgc, overlay_pass);
        if (out)
            out->debug("draw_text: matrix: %s: text: '%s', len: %d, xs: %d, ys: %d, w: %d, h: %d, draw_w: %d, buf "
                       "%p, font: %s, size: %d, align: %d, bg: %f.%f.%f.%f",
                       name.c_str(), shown, int(std::strlen(shown)), xs, ys, cell.w, cell.h, draw_w,
                       static_cast<void*>(frame), cell.font.c_str(), cell.size, cell.align, bgc[0], bgc[1], bgc[2],
                       bgc[3]);
        copy_pixels(cell, cache, frame, xs, ys, draw_w, overlay_pass, push1);
        draw_overlay(frame, true, true, false);
        if (push1) paint_control_codes(frame, cell, codes);
    }
    if (cell.v != 100) render(cell);
    // The cell shows its text now, whoever asked for the drawing: a refresh
    // must not draw it again over what its caller paints next (glyphs).
    if (!overlay_pass) cell.dirty = false;
    return true;
}

// An empty cell is its background colour, in the cache and on the display.
void Text_Matrix::draw_empty(const Text_Cell& cell, Pixel_Cache& cache, uint8_t* frame, int xs, int ys, int draw_w,
                             const float* bgc) {
    const int32_t value = get_colour(bgc, 1.0f, false);
    const uint8_t px[2] = {uint8_t(value >> 8), uint8_t(value & 0xFF)};
    const int cached_w = std::min(draw_w, cache.width());
    const int64_t c0 = std::max<int64_t>(0, -int64_t(xs)), c1 = std::min<int64_t>(draw_w, int64_t(W) - xs);
    for (int r = 0; r < cell.h; ++r) {
        if (r < cache.height()) fill_pixels(cache.pixel(0, r), px, cached_w);
        const int64_t y = int64_t(ys) + r;
        if (y >= 0 && y < H && c0 < c1) fill_pixels(frame + Push2_Frame::offset(int(xs + c0), int(y)), px, c1 - c0);
    }
    cache.mark_filled();
}

// Sends the cell's text and colours to the host's text object and draws it
// into the char matrix, erased to the background first.
void Text_Matrix::rasterise(const Text_Cell& cell, const char* display_text, const float* bgc, bool overlay_pass) {
    const Jit_Symbols& s = syms();
    const float* ink = overlay_pass ? COL_WHITE
                       : cell.auto_fg ? (luminance(bgc) < 0.5 ? COL_WHITE : COL_BLACK)
                                      : cell.fg;
    float colour[4] = {ink[0], ink[1], ink[2], ink[3]};
    const float* erase_src = overlay_pass ? COL_BLACK : bgc;
    float erase[4] = {erase_src[0], erase_src[1], erase_src[2], erase_src[3]};
    symbol* font = cell.font.empty() ? nullptr : cached_symbol(font_sym, cell.font);
    symbol* face = cell.face.empty() ? nullptr : cached_symbol(face_sym, cell.face);
    // With the same font and face in place nothing is sent twice; a new
    // font or face gets everything, in the order it always had.
    const bool same_font = sent.known && (!font || font == sent.font) && (!face || face == sent.face);
    atom a;
    Critical_Region region;
    if (!same_font || !std::equal(colour, colour + 4, sent.colour))
        jit_attr_setfloat_array(jit_text, s.color, 4, colour);
    if (!same_font || cell.align != sent.align) jit_attr_setlong(jit_text, s.align, cell.align);
    if (!same_font || cell.size != sent.size) {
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
    remember_style(colour, cell, font, face);
    if (!sent.erase_known || !std::equal(erase, erase + 4, sent.erase)) {
        jit_attr_setfloat_array(jit_render, s.erase_color, 4, erase);
        std::copy(erase, erase + 4, sent.erase);
        sent.erase_known = true;
    }
    jit_object_method(jit_render, s.erase);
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
    if (font) sent.font = font;
    if (face) sent.face = face;
}

// Converts the rasterised cell into display pixels: into the cache, and
// into the frame unless this is the overlay pass. Only points on the
// display are written. On the Push 1 display the lower half of the
// rendered rows fills the cell at twice its height.
void Text_Matrix::copy_pixels(const Text_Cell& cell, Pixel_Cache& cache, uint8_t* frame, int xs, int ys, int draw_w,
                              bool overlay_pass, bool push1) {
    const int64_t c0 = std::max<int64_t>(0, -int64_t(xs));
    const int64_t c1 = std::min<int64_t>({int64_t(draw_w), int64_t(W) - xs, int64_t(jit_w), int64_t(cache.width())});
    cache.mark_filled();
    if (c0 >= c1) return;
    const int h = std::min(cell.h, cache.height());
    for (int m = 0; m < h; ++m) {
        const int64_t y = int64_t(ys) + m;
        if (y < 0 || y >= H) continue;
        const int src_row = push1 ? cell.h - 1 - cell.h / 2 + (m + 1) / 2 : m;
        if (src_row < 0 || src_row >= jit_h) continue;
        const uint8_t* src = jit_data + size_t(src_row) * size_t(jit_rowbytes) + size_t(c0) * PLANES;
        uint8_t* cached = cache.pixel(int(c0), m);
        Pixel_Row::from_argb(src, cached, int(c1 - c0));
        if (!overlay_pass)
            std::memcpy(frame + Push2_Frame::offset(int(xs + c0), int(y)), cached,
                        size_t(c1 - c0) * Push2_Frame::BYTES_PER_PIXEL);
    }
}

void Text_Matrix::paint_control_codes(uint8_t* frame, const Text_Cell& cell, const unsigned char* codes) {
    for (int i = 0; i < P1_MAX_CHARS; ++i) {
        if (codes[i] != NO_CODE) render_p1_char(frame, cell.col, cell.row, i, codes[i]);
    }
}

// The Push 1 display's control codes 0 to 31 as 5 x 8 dot glyphs, each dot
// 2 pixels wide and 4 tall, lit dots amber and unlit dots black, so that a
// glyph replaces its whole 10 x 32 box. The box never reaches past the
// display: what would lie outside it is left out.
bool Text_Matrix::render_p1_char(uint8_t* buf, int col, int row, int index, unsigned char code) {
    // One row of dots per byte, bit 4 the leftmost dot.
    static constexpr uint8_t data[P1_GLYPHS][P1_GLYPH_ROWS] = {
        {0x00, 0x04, 0x0E, 0x15, 0x04, 0x04, 0x00, 0x00}, {0x00, 0x04, 0x04, 0x15, 0x0E, 0x04, 0x00, 0x00},
        {0x00, 0x1F, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}, {0x18, 0x18, 0x18, 0x1B, 0x18, 0x18, 0x18, 0x00},
        {0x03, 0x03, 0x03, 0x1B, 0x03, 0x03, 0x03, 0x00}, {0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x00},
        {0x00, 0x00, 0x00, 0x1B, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x18, 0x1F, 0x11, 0x11, 0x1F, 0x00, 0x00},
        {0x04, 0x04, 0x04, 0x00, 0x04, 0x04, 0x04, 0x00}, {0x1C, 0x14, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x12, 0x00, 0x0C, 0x12, 0x1E, 0x12, 0x12, 0x00}, {0x0E, 0x11, 0x10, 0x11, 0x0E, 0x02, 0x08, 0x00},
        {0x0A, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E, 0x00}, {0x0A, 0x00, 0x11, 0x11, 0x11, 0x11, 0x0F, 0x00},
        {0x00, 0x0E, 0x11, 0x1E, 0x11, 0x1E, 0x10, 0x10}, {0x08, 0x04, 0x0E, 0x01, 0x0F, 0x11, 0x0F, 0x00},
        {0x0A, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F, 0x00}, {0x00, 0x0E, 0x10, 0x10, 0x0E, 0x04, 0x08, 0x00},
        {0x08, 0x04, 0x0E, 0x11, 0x1F, 0x10, 0x0E, 0x00}, {0x02, 0x04, 0x0E, 0x11, 0x1F, 0x10, 0x0E, 0x00},
        {0x04, 0x0A, 0x0E, 0x11, 0x1F, 0x10, 0x0E, 0x00}, {0x04, 0x0A, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x00},
        {0x0A, 0x14, 0x00, 0x1C, 0x12, 0x12, 0x12, 0x00}, {0x00, 0x12, 0x00, 0x0C, 0x12, 0x12, 0x0C, 0x00},
        {0x00, 0x04, 0x00, 0x1F, 0x00, 0x04, 0x00, 0x00}, {0x00, 0x00, 0x0E, 0x13, 0x15, 0x19, 0x0E, 0x00},
        {0x00, 0x12, 0x00, 0x12, 0x12, 0x12, 0x0E, 0x00}, {0x00, 0x00, 0x10, 0x10, 0x1C, 0x12, 0x1C, 0x00},
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x15, 0x00}, {0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F},
        {0x00, 0x04, 0x02, 0x1F, 0x02, 0x04, 0x00, 0x00}, {0x00, 0x04, 0x08, 0x1F, 0x08, 0x04, 0x00, 0x00},
    };
    const int32_t draw_w = cell_w / P1_GLYPH_ADVANCE_DIV;
    const int64_t x0 = int64_t(cell_w + P1_CELL_GAP) * col + int64_t(draw_w - 3) * index + P1_GLYPH_LEFT;
    const int64_t y0 = int64_t(pitch_y) * row;
    IMAX_Lumadeck_Output* out = output();
    if (out)
        out->debug("render p1 char: x: %d, y: %d, index: %d, '%d', draw_w: %d, xs: %d", col, row, index, code, draw_w,
                   int(clamp64(x0, INT32_MIN, INT32_MAX)));
    if (code >= P1_GLYPHS) {
        // Only the control codes have glyphs; anything else would read past the table.
        if (out) out->err("render_p1_char: Invalid code: %d", code);
        return false;
    }
    if (!buf) return false;
    for (int gr = 0; gr < P1_GLYPH_ROWS; ++gr) {
        for (int s = 0; s < P1_DOT_H; ++s) {
            const int64_t y = y0 + int64_t(P1_DOT_H) * gr + s;
            for (int gc = 0; gc < P1_GLYPH_COLS; ++gc) {
                const bool lit = (data[code][gr] >> (P1_GLYPH_COLS - 1 - gc)) & 1;
                for (int d = 0; d < P1_DOT_W; ++d)
                    put_clipped(buf, x0 + int64_t(P1_DOT_W) * gc + d, y, lit ? P1_GLYPH_INK : 0);
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------- refresh

int Text_Matrix::get_num_dirty() const {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    int n = 0;
    for (size_t i = 0, count = size_t(cells_x) * cells_y; i < count; ++i) n += cells[i].dirty ? 1 : 0;
    return n;
}

Text_Cell* Text_Matrix::get_cell(int32_t col, int32_t row) {
    return inside(col, row) ? &cell_at(col, row) : nullptr;
}

int Text_Matrix::refresh(bool timer, bool force, const char* caller) {
    Critical_Region region;  // before the matrix's mutex: the display library's lock order
    std::lock_guard<std::recursive_mutex> lock(mutex);
    Lumadeck* engine = inst ? inst->engine : nullptr;
    IMAX_Lumadeck_Output* out = output();
    const bool log = engine && engine->log_render() == 1 && out;
    const bool on_timer = engine && engine->on_timer;
    const bool has_view = engine && engine->features.has_view;
    const bool updating = inst && inst->updating;
    const int num_dirty = get_num_dirty();
    if (log)
        out->trace("refresh: name %s, timer: %d, force: %d, refresh_on_timer: %d, is_updating: %d, num_dirty: %d",
                   name.c_str(), timer, force, on_timer, updating, num_dirty);
    if (on_timer && !timer && !force) return 0;
    if (!updating && !force) return 0;
    const auto start = std::chrono::steady_clock::now();
    int updated = 0, views = 0;
    bool highlight_hit = false;
    for (size_t i = 0, count = size_t(cells_x) * cells_y; i < count; ++i) {
        Text_Cell& cell = cells[i];
        bool drawn = true;
        if (cell.dirty) {
            if ((show_highlight_col && cell.col == highlight_col) || (show_highlight_row && cell.row == highlight_row))
                highlight_hit = true;
            drawn = draw_text(cell.col, cell.row, cell.text.c_str(), p1_wide, false);
            if (drawn && has_view) draw_text(cell.col, cell.row, cell.text.c_str(), p1_wide, true);
            if (drawn) {
                cell.dirty = false;
                ++updated;
            }
        }
        if (cell.value_changed) {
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
    return updated ? updated : views;
}

// ---------------------------------------------------------------- colours

int32_t Text_Matrix::get_colour(float r, float g, float b, float a, bool grey) {
    r = unit(r), g = unit(g), b = unit(b), a = unit(a);
    if (grey) r = g = b = unit(0.299f * r + 0.587f * g + 0.114f * b);
    const int32_t R = std::min(int32_t(r * 31 * a), 31);
    const int32_t G = std::min(int32_t(g * 63 * a), 63);
    const int32_t B = std::min(int32_t(b * 31 * a), 31);
    return (R << 8) | (B << 3) | ((G & 7) << 13) | ((G >> 3) & 7);
}

int32_t Text_Matrix::get_colour(const float rgb[3], float a, bool grey) {
    return get_colour(rgb[0], rgb[1], rgb[2], a, grey);
}

void Text_Matrix::get_colour(int32_t colour, float rgb[3]) {
    rgb[0] = float(((colour >> 16) & 0xFF) / 255.0);
    rgb[1] = float(((colour >> 8) & 0xFF) / 255.0);
    rgb[2] = float((colour & 0xFF) / 255.0);
}

// ---------------------------------------------------------------- bars and fill

void Text_Matrix::render(const Text_Cell& cell) {
    render_bar(cell);
}

// Draws the cell's bar from its two caches: the filled part shows the
// normal picture, the rest the text in white on the erase colour or black.
bool Text_Matrix::render_bar(const Text_Cell& cell) {
    IMAX_Lumadeck_Output* out = output();
    if (out)
        out->debug("render: x: %d, y: %d, w: %d, h: %d, %%age: %d, adjust: %d, erase: %d", cell.x, cell.y, cell_w,
                   cell_h, cell.v, cell.adjust, cell.use_erase);
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const Pixel_Cache* normal = cell.render_buf.get();
    if (!normal || !normal->is_filled() || !inst) return false;
    uint8_t* target = inst->get_display_buf(Lumadeck::Mode::Text, Lumadeck_Instance::CURRENT_BUFFER);
    const Bar_Geometry bar(cell);
    if (bar.ranged && out)
        out->info("start: %d, end: %d, vis_pce: %d, w: %d, visible: %d", int(bar.start_px), int(bar.end_px), cell.v,
                  int(bar_px(bar.bw, bar.width)), int(bar.visible));
    const int32_t e = get_colour(cell.overlay[3] != 0.0f ? cell.overlay : cell.erase, 1.0f, false);
    if (cell.use_erase && out) out->trace("render: use_erase: x: %d, y: %d, col: %d", cell.x, cell.y, e);
    if (cell.adjust != 0 && out) out->info("%d", cell.adjust);
    paint_bar(cell, bar, target, cell.use_erase ? e : 0);
    draw_overlay(target, true, true, false);
    return true;
}

// The bar's pixels, within the display and within the caches' own size.
void Text_Matrix::paint_bar(const Text_Cell& cell, const Bar_Geometry& bar, uint8_t* target, int32_t unfilled) {
    const Pixel_Cache& normal = *cell.render_buf;
    // The overlay cache counts only once a drawing filled it.
    const Pixel_Cache* shape = cell.overlay_buf && cell.overlay_buf->is_filled() ? cell.overlay_buf.get() : nullptr;
    // The first pixel of the normal picture stands for the cell's background.
    const uint8_t zero[2] = {0, 0};
    const uint8_t* ref = Push2_Frame::on_screen(cell.x, cell.y) && normal.contains(0, 0) ? normal.pixel(0, 0) : zero;
    const bool has_text = !cell.text.empty();
    const int64_t top = int64_t(cell.y) + cell.adjust;
    const int64_t r0 = std::max<int64_t>(0, -top), r1 = std::min<int64_t>({int64_t(cell.h), H - top, normal.height()});
    const int64_t c0 = std::max<int64_t>(0, -int64_t(cell.x));
    const int64_t c1 = std::min<int64_t>({int64_t(cell.w), int64_t(W) - cell.x, int64_t(normal.width())});
    for (int64_t r = r0; r < r1; ++r) {
        const bool frame_row = r == 0 || r == cell.h - 1;
        for (int64_t c = c0; c < c1; ++c) {
            const int x = int(cell.x + c), y = int(top + r);
            const uint8_t* px = normal.pixel(int(c), int(r));
            switch (bar.classify(c, frame_row)) {
            case Bar_Geometry::FILLED: copy_pixel(px, target + Push2_Frame::offset(x, y)); break;
            case Bar_Geometry::WHITE: put_value(target, x, y, VALUE_MASK); break;
            case Bar_Geometry::UNFILLED:
                if (has_text && shape && shape->contains(int(c), int(r)) && px[0] != ref[0] && px[0] != ref[1])
                    copy_pixel(shape->pixel(int(c), int(r)), target + Push2_Frame::offset(x, y));
                else
                    put_value(target, x, y, unfilled);
                break;
            }
        }
    }
}

void Text_Matrix::fill(int32_t value) {
    if (!inst) return;
    uint8_t* target = inst->get_display_buf(Lumadeck_Instance::OWN_MODE, Lumadeck_Instance::CURRENT_BUFFER);
    if (IMAX_Lumadeck_Output* out = output())
        out->debug("fill: %s, w: %d, h: %d, x_offs: %d, y_offs: %d, val: %d", name.c_str(), total_w, total_h, x_offs,
                   y_offs, value);
    const int32_t v = value & VALUE_MASK;
    const int64_t x0 = std::max<int64_t>(x_offs, 0), x1 = std::min<int64_t>(int64_t(x_offs) + total_w, W);
    const int64_t y0 = std::max<int64_t>(y_offs, 0), y1 = std::min<int64_t>(int64_t(y_offs) + total_h, H);
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) put_value(target, int(x), int(y), v);
}

// ---------------------------------------------------------------- move and dump

// The columns that take part in a move: the fixed margins, clamped to the grid, stay out.
Text_Matrix::Span Text_Matrix::move_columns() const {
    const int32_t left = int32_t(clamp64(fixed_left, 0, cells_x));
    const int32_t right = int32_t(clamp64(fixed_right, 0, cells_x));
    return {left, std::max(left, cells_x - right)};
}

Text_Matrix::Span Text_Matrix::move_rows() const {
    return {int32_t(clamp64(fixed_top, 0, cells_y)), cells_y};
}

void Text_Matrix::move_cell(int64_t from, int64_t to) {
    Text_Cell& src = cells[size_t(from)];
    Text_Cell& dst = cells[size_t(to)];
    if (IMAX_Lumadeck_Output* out = output())
        out->trace("Moving cell: %d->%d, dirty: %d", int(from), int(to), dst == src ? 0 : 1);
    dst = src;
}

void Text_Matrix::clear_cell(int64_t index) {
    if (IMAX_Lumadeck_Output* out = output()) out->trace("clear: %d", int(index));
    cells[size_t(index)].clear(false);
}

void Text_Matrix::move_vertical(int32_t y, const Span& cols, const Span& rows) {
    const int64_t first = rows.first, count = cells_y;
    auto one_row = [&](int64_t row) {
        const int64_t src_row = row - int64_t(y);
        for (int64_t col = cols.first; col < cols.last; ++col) {
            const int64_t to = row * cells_x + col;
            if (src_row >= first && src_row < count) move_cell(src_row * cells_x + col, to);
            else clear_cell(to);
        }
    };
    if (y > 0) {
        for (int64_t row = count - 1; row >= first; --row) one_row(row);
    } else {
        for (int64_t row = first; row < count; ++row) one_row(row);
    }
}

void Text_Matrix::move_horizontal(int32_t x, const Span& cols, const Span& rows) {
    auto one_column = [&](int64_t col) {
        const int64_t src_col = col - int64_t(x);
        // Moving right reads from the moving columns only; moving left may
        // read from the fixed right margin.
        const bool readable = x > 0 ? src_col >= cols.first : src_col < cells_x;
        for (int64_t row = rows.first; row < rows.last; ++row) {
            const int64_t to = row * cells_x + col;
            if (readable) move_cell(row * cells_x + src_col, to);
            else clear_cell(to);
        }
    };
    if (x > 0) {
        for (int64_t col = int64_t(cols.last) - 1; col >= cols.first; --col) one_column(col);
    } else {
        for (int64_t col = cols.first; col < cols.last; ++col) one_column(col);
    }
}

void Text_Matrix::move(int32_t x, int32_t y) {
    if (IMAX_Lumadeck_Output* out = output())
        out->debug("Move: fixed_left: %d, fixed_top: %d, fixed_right: %d, fixed_bottom: %d, x: %d, y: %d", fixed_left,
                   fixed_top, fixed_right, fixed_bottom, x, y);
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const Span cols = move_columns(), rows = move_rows();
    if (y != 0) move_vertical(y, cols, rows);
    if (x != 0) move_horizontal(x, cols, rows);
}

void Text_Matrix::dump() {
    IMAX_Lumadeck_Output* out = output();
    if (!out) return;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    std::ostringstream line;
    line << "Matrix " << id << ": " << name << ": show:" << show << ": " << cells_x << "x" << cells_y
         << ", w: " << cell_w << ", h: " << cell_h << ", P1: " << p1 << ", x_offs: " << x_offs << ", y_offs: " << y_offs
         << ", sep_x: " << sep_x << ", sep_y: " << sep_y << ", total_w: " << total_w << ", total_h: " << total_h
         << ", num_dirty: " << get_num_dirty();
    if (!p1)
        line << ", opaque: " << opaque << ", highlight_col: " << highlight_col << "(" << show_highlight_col
             << "), highlight_row: " << highlight_row << "(" << show_highlight_row << ")";
    out->info("%s", line.str().c_str());
    for (int32_t r = 0; r < cells_y; ++r) {
        std::ostringstream row;
        row << "Row: " << r << " ";
        for (int32_t c = 0; c < cells_x; ++c) row << cell_at(c, r).to_string(p1) << ", ";
        out->info("%s", row.str().c_str());
    }
    std::ostringstream groups_line;
    groups_line << "Groups: " << group_count;
    if (group_count != 0) {
        groups_line << ": ";
        for (int32_t i = 0; i < std::min(group_count, int32_t(MAX_GROUPS)); ++i)
            groups_line << "Group " << i << ": " << group_start[i] << "->" << group_end[i];
    }
    out->info("%s", groups_line.str().c_str());
}

// ---------------------------------------------------------------- highlights, groups, pulse

uint8_t* Text_Matrix::drawing_buffer(uint8_t* buf) {
    if (buf || !inst) return buf;
    return inst->get_display_buf(Lumadeck_Instance::OWN_MODE, Lumadeck_Instance::CURRENT_BUFFER);
}

bool Text_Matrix::draw_highlights(uint8_t* buf, bool clear, float intensity) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    buf = drawing_buffer(buf);
    if (!buf) return false;
    if (intensity < 0.0f) intensity = pulse_intensity;
    const bool row = draw_row_highlight(buf, clear, intensity);
    const bool col = draw_col_highlight(buf, clear);
    return row || col;
}

// An outline around the highlighted row, from column 0 to the last column
// whose cell in row 1 has text; its sides three pixels thick.
bool Text_Matrix::draw_row_highlight(uint8_t* buf, bool clear, float intensity) {
    if (!show_highlight_row || highlight_row < 0 || highlight_row >= cells_y || cells_x <= 0 || cells_y < 2)
        return false;
    int32_t end = cells_x - 1;
    while (end >= 0 && cell_at(end, 1).text.empty()) --end;
    if (end < 0) return false;
    const Text_Cell& first = cell_at(0, highlight_row);
    const Text_Cell& last = cell_at(end, highlight_row);
    const int64_t x_end = int64_t(last.x) + last.w;
    const int64_t bottom = int64_t(last.y) + last.h - 1;
    const int32_t value = get_colour(highlight_row_colour, clear ? 0.0f : intensity, false);
    const int64_t x0 = std::max<int64_t>(first.x, 0), x1 = std::min<int64_t>(x_end, W);
    for (int64_t x = x0; x < x1; ++x) {
        put_clipped(buf, x, first.y, value);
        put_clipped(buf, x, int64_t(first.y) + first.h - 1, value);
        if (x < int64_t(first.x) + HIGHLIGHT_SIDE || x >= x_end - HIGHLIGHT_SIDE) {
            for (int64_t y = std::max<int64_t>(first.y, 0); y <= std::min<int64_t>(bottom, H - 1); ++y)
                put_value(buf, int(x), int(y), value);
        }
    }
    return true;
}

// The column's last highlighted row: the row above the first row from 2 on
// whose column-0 cell has a black background, else the last row.
int32_t Text_Matrix::last_highlight_row() const {
    if (cells_y >= 3) {
        for (int32_t r = 2; r < cells_y; ++r) {
            const float* bg = cell_at(0, r).bg;
            if (bg[0] == 0.0f && bg[1] == 0.0f && bg[2] == 0.0f) return r - 1;
        }
    }
    return cells_y - 1;
}

// An outline around the highlighted column from row 1 down; it does not pulse.
bool Text_Matrix::draw_col_highlight(uint8_t* buf, bool clear) {
    if (!show_highlight_col || highlight_col < 0 || highlight_col >= cells_x || cells_y < 2) return false;
    const Text_Cell& top = cell_at(highlight_col, 1);
    const Text_Cell& bottom = cell_at(highlight_col, last_highlight_row());
    const int32_t value = get_colour(highlight_col_colour, clear ? 0.0f : 1.0f, false);
    const int64_t y_last = int64_t(bottom.y) + bottom.h - 1;
    const int64_t x_last = int64_t(bottom.x) + bottom.w - 1;
    for (int64_t y = std::max<int64_t>(top.y, 0); y <= std::min<int64_t>(y_last, H - 1); ++y) {
        for (int k = 0; k < HIGHLIGHT_SIDE; ++k) {
            put_clipped(buf, int64_t(top.x) + k, y, value);
            put_clipped(buf, int64_t(top.x) + top.w - k, y, value);
        }
        if (y == top.y || y == y_last) {
            for (int64_t x = std::max<int64_t>(top.x, 0); x <= std::min<int64_t>(x_last, W - 1); ++x)
                put_value(buf, int(x), int(y), value);
        }
    }
    return true;
}

// Each group joins its cells of the groups row with lines along their top
// edge, ending in black over the last fifth of the end cell.
bool Text_Matrix::draw_group_connectors(uint8_t* buf, bool clear) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    buf = drawing_buffer(buf);
    if (!buf) return false;
    bool drawn = false;
    const int32_t count = int32_t(clamp64(group_count, 0, MAX_GROUPS));
    for (int32_t i = 0; i < count; ++i) {
        if (!inside(group_start[i], groups_row)) continue;
        int32_t e = group_end[i];
        if (e >= cells_x) e = cells_x - 1;
        if (e < 0) continue;
        const Text_Cell& first = cell_at(group_start[i], groups_row);
        const Text_Cell& last = cell_at(e, groups_row);
        const int32_t colour = clear                    ? 0
                               : groups_use_clip_colour ? get_colour(group_colour[i], 1.0f, false)
                                                        : VALUE_MASK;
        const double tail = last.x + GROUP_TAIL * last.w;
        const int64_t x0 = std::max<int64_t>(first.x, 0), x1 = std::min<int64_t>(int64_t(last.x) + last.w, W);
        for (int64_t x = x0; x < x1; ++x) {
            const int32_t value = double(x) > tail ? 0 : colour;
            put_clipped(buf, x, int64_t(first.y) + 1, 0);
            put_clipped(buf, x, first.y, value);
            put_clipped(buf, x, int64_t(first.y) - 1, value);
            put_clipped(buf, x, int64_t(first.y) - 2, value);
        }
        drawn = true;
    }
    return drawn;
}

bool Text_Matrix::draw_overlay(uint8_t* buf, bool groups, bool highlights, bool clear) {
    bool result = false;
    if (groups && groups_row != -1 && group_count != 0 && show_groups) result = draw_group_connectors(buf, clear);
    if (highlights && ((highlight_col != -1 && show_highlight_col) || (highlight_row != -1 && show_highlight_row)))
        result = draw_highlights(buf, clear, pulse_intensity) || result;
    return result;
}

void Text_Matrix::groups(long ac, const atom* av) {
    if (!inst || !inst->engine || !inst->engine->features.has_groups) return;
    if (ac < 0 || !av) ac = 0;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    draw_group_connectors(nullptr, true);
    bool triples = ac % 3 == 0;
    for (long i = 0; i < ac && triples; ++i) triples = av[i].a_type == A_LONG;
    if (triples) {
        // Triples beyond the record's room are ignored.
        for (long g = 0; g < ac / 3 && g < MAX_GROUPS; ++g) {
            const t_atom_long start = atom_getlong(&av[3 * g]), count = atom_getlong(&av[3 * g + 1]);
            group_start[g] = int32_t(clamp64(start, INT32_MIN, INT32_MAX));
            group_end[g] = int32_t(clamp64(clamp64(start, INT32_MIN, INT32_MAX) + clamp64(count, INT32_MIN, INT32_MAX),
                                           INT32_MIN, INT32_MAX));
            get_colour(int32_t(atom_getlong(&av[3 * g + 2]) & 0xFFFFFF), group_colour[g]);
        }
    }
    group_count = int32_t(std::min<long>(ac / 3, MAX_GROUPS));
    draw_group_connectors(nullptr, false);
    update("groups", 0, groups_row, cells_x, int64_t(groups_row) + 1, [](Text_Cell& c) { c.dirty = true; });
}

bool Text_Matrix::update_timers_2() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (pulse_state == 1) {
        pulse_intensity += PULSE_RISE;
        if (pulse_intensity >= PULSE_MAX) {
            pulse_state = -1;
            pulse_intensity = PULSE_MAX;
        }
    } else if (pulse_state == -1) {
        pulse_intensity -= PULSE_FALL;
        if (double(pulse_intensity) < PULSE_FLOOR) {
            pulse_state = 1;
            pulse_intensity = PULSE_MIN;
        }
    } else {
        return false;
    }
    return draw_highlights(nullptr, false, -1.0f);
}
