// A grid of text cells laid over an area of the display. Each cell's text is
// rasterised by the host's text objects into a char matrix one cell large,
// converted to the display's pixel format and written into the display
// instance's frame buffer and into the cell's pixel caches, from which bars
// and moves are drawn again without rasterising.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IMAX_Lumadeck_Output.h"
#include "engine/Lumadeck.h"
#include "push1/Push1_Text.h"
#include "text/Text_Cell.h"
#include "max_host.h"

class AtomList;
class Lumadeck_Instance;

class Text_Matrix {
public:
    static constexpr int MAX_GROUPS = 8;
    static constexpr size_t NAME_BYTES = 64;
    static constexpr float COL_WHITE[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    static constexpr float COL_BLACK[4] = {0.0f, 0.0f, 0.0f, 1.0f};

    Text_Matrix(Lumadeck_Instance* inst, const std::string& name, bool p1, int32_t cells_x, int32_t cells_y,
                int32_t id, int32_t cell_w, int32_t cell_h, int32_t sep_x, int32_t sep_y);
    virtual ~Text_Matrix();
    Text_Matrix(const Text_Matrix&) = delete;
    Text_Matrix& operator=(const Text_Matrix&) = delete;

    // Lays out the grid. -1 keeps a value; a count of 0 means 1; a cell size
    // of 0 is derived from the area, a total of 0 means the whole screen.
    // True when the grid's shape changed (offsets alone do not count);
    // false also when the request is refused, which changes nothing.
    virtual bool set_dims(int32_t cells_x, int32_t cells_y, int32_t cell_w, int32_t cell_h, int32_t x_offs,
                          int32_t y_offs, int32_t total_w, int32_t total_h, int32_t sep_x, int32_t sep_y,
                          bool adjust);
    virtual void dump();
    // Draws the dirty cells and the changed bars. Returns the number of
    // cells drawn, or when there were none the number of bars drawn.
    virtual int refresh(bool timer, bool force, const char* caller);
    // Carries out one property keyword of a "prop" message body: atom 0 is
    // the property type, then the slot when has_index, then the keyword and
    // its arguments. True when the display changed.
    virtual bool prop(const AtomList& list, bool has_index);
    virtual void p2_updating(bool /*updating*/) {}
    virtual void dims_changed() {}

    bool adjust_x_dims(int32_t n);
    bool adjust_y_dims(int32_t n);
    void set_x_dims(std::vector<int32_t> /*dims*/) {}
    void set_y_dims(std::vector<int32_t> /*dims*/) {}

    bool create_text(int32_t w, int32_t h);
    void release_text();
    // Rasterises one cell into the frame buffer and its caches, and marks
    // it clean; in the overlay pass into the overlay cache only, white on
    // black.
    bool draw_text(int32_t col, int32_t row, const char* text, bool wide, bool overlay_pass);

    int get_num_dirty() const;
    Text_Cell* get_cell(int32_t col, int32_t row);
    IMAX_Lumadeck_Output* output() const;

    // Colour value: a display pixel with its two bytes swapped, so that the
    // high byte is the pixel's first byte in the buffer. Components are
    // clamped to 0..1; alpha scales the brightness.
    static int32_t get_colour(float r, float g, float b, float a, bool grey);
    static int32_t get_colour(const float rgb[3], float a, bool grey);
    // 0xRRGGBB to three components 0..1.
    static void get_colour(int32_t colour, float rgb[3]);

    // Applies op to every cell of columns x0..x1-1 and rows y0..y1-1 that
    // lies inside the grid, while the matrix is shown.
    template <typename Op>
    void update(const char* caller, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Op op);

    // Bars and area fill.
    void render(const Text_Cell& cell);
    void fill(int32_t value);

    // Moves cell contents by whole cells inside the fixed margins.
    void move(int32_t x, int32_t y);

    // Highlights, group connectors and the pulse. A null buffer is the
    // instance's current drawing buffer.
    bool draw_highlights(uint8_t* buf, bool clear, float intensity);
    bool draw_group_connectors(uint8_t* buf, bool clear);
    bool draw_overlay(uint8_t* buf, bool groups, bool highlights, bool clear);
    bool update_timers_2();
    // The "groups" keyword's arguments: triples of start, count, colour.
    void groups(long ac, const atom* av);

    // The per-cell property setters, each reading a "prop" body as prop()
    // does: groups of arguments, each starting with a column and a row
    // address. Each acts only while its layout allows it.
    void fg(const AtomList& list, bool has_index);
    void bg(const AtomList& list, bool has_index);
    void overlay(const AtomList& list, bool has_index);
    void erase(const AtomList& list, bool has_index);
    void align(const AtomList& list, bool has_index);
    void font(const AtomList& list, bool has_index);
    void face(const AtomList& list, bool has_index);
    void size(const AtomList& list, bool has_index);
    void auto_fg(const AtomList& list, bool has_index);
    void set_bar_pce_erase(const AtomList& list, bool has_index);
    void groups(const AtomList& list, bool has_index);
    // Bar values: entries x y v (view) or x y v start end (range_view). True
    // when a bar was rendered at once.
    bool view(const AtomList& list, bool has_index);
    bool range_view(const AtomList& list, bool has_index);

    // Paints the glyph of a Push 1 control code (0 to 31) as character index
    // of the block in column col, row row, clipped to the display. False,
    // with nothing painted, for a code without a glyph or no buffer.
    bool render_p1_char(uint8_t* buf, int col, int row, int index, unsigned char code);

    Lumadeck_Instance* const inst;
    std::string name;
    const int32_t id;
    const bool p1;
    bool p1_wide = false;
    bool show = true;
    int32_t x_offs = 0, y_offs = 0;
    int32_t cells_x = 0, cells_y = 0;
    int32_t cell_w = 0, cell_h = 0;
    int32_t sep_x = 0, sep_y = 0;
    int32_t pitch_x = 0, pitch_y = 0;
    int32_t text_w = 0;
    int32_t total_w = 0, total_h = 0;
    int32_t fixed_left = 0, fixed_top = 0, fixed_right = 0, fixed_bottom = 0;
    bool show_highlight_col = false, show_highlight_row = false;
    int32_t highlight_col = -1, highlight_row = -1;
    int32_t pulse_state = 1;
    float pulse_intensity = 1.0f;
    float highlight_col_colour[3] = {1.0f, 1.0f, 1.0f};
    float highlight_row_colour[3] = {0.0f, 1.0f, 0.0f};
    bool opaque = true;
    std::unique_ptr<Text_Cell[]> cells;
    std::vector<int32_t> row_extra;
    symbol* matrix_sym = nullptr;
    bool update_display = false;
    bool show_groups = false;
    bool groups_use_clip_colour = true;
    int32_t group_start[MAX_GROUPS] = {};
    int32_t group_end[MAX_GROUPS] = {};
    int32_t group_count = 0;
    int32_t groups_row = 1;
    float group_colour[MAX_GROUPS][4] = {};

protected:
    // Guards the cell array and the pixel caches; held by every operation
    // that walks the cells, so none of them sees an array being replaced.
    mutable std::recursive_mutex mutex;

    void* jit_matrix = nullptr;
    void* jit_render = nullptr;
    void* jit_text = nullptr;
    uint8_t* jit_data = nullptr;

private:
    struct Layout;
    struct Span;
    struct Bar_Geometry;
    struct Prop_Call;
    struct Cell_Setter;
    struct Keyword;
    // What one property keyword did: not known at all, ignored because the
    // layout does not allow it, rejected for its arguments (logged),
    // carried out, or carried out and already shown on the display. Every
    // known keyword counts as processed, whatever its arguments.
    enum class Prop_Outcome { UNKNOWN, IGNORED, REJECTED, DONE, SHOWN };
    using Keyword_Handler = Prop_Outcome (Text_Matrix::*)(const Prop_Call&);
    using Feature_Flag = bool Lumadeck::Features::*;

    static const Keyword* find_keyword(const char* name);
    static const Cell_Setter& setter(int field);
    bool allows(Feature_Flag flag) const;
    bool refreshes_on_timer() const;
    bool complete_prop(const char* keyword, Prop_Outcome outcome);
    bool has_args(const Prop_Call& call, long needed);
    long whole_groups(const Prop_Call& call, long group);
    Prop_Outcome apply_setter(const Cell_Setter& setter, const Prop_Call& call);
    void set_group(const Cell_Setter& setter, const atom* group);
    Prop_Outcome apply_view(const Prop_Call& call, bool ranged);
    bool view_entry(const Prop_Call& call, long entry, bool ranged, std::vector<char>& seen);
    Prop_Outcome set_groups(const Prop_Call& call);
    Prop_Outcome set_view(const Prop_Call& call);
    Prop_Outcome set_range_view(const Prop_Call& call);
    Prop_Outcome set_highlight_row(const Prop_Call& call);
    Prop_Outcome set_highlight_col(const Prop_Call& call);
    Prop_Outcome move_highlight(const Prop_Call& call, bool row);
    Prop_Outcome set_highlight_col_colour(const Prop_Call& call);
    Prop_Outcome set_highlight_row_colour(const Prop_Call& call);
    Prop_Outcome set_show_highlight(const Prop_Call& call);
    Prop_Outcome clear_highlight(const Prop_Call& call);
    Prop_Outcome set_groups_use_clip_colour(const Prop_Call& call);
    Prop_Outcome set_dims_prop(const Prop_Call& call);

    static bool check_values(Layout& l);
    bool text_ready() const { return jit_matrix && jit_render && jit_text && jit_data; }
    Layout requested_layout(int32_t cells_x, int32_t cells_y, int32_t cell_w, int32_t cell_h, int32_t x_offs,
                            int32_t y_offs, int32_t total_w, int32_t total_h, int32_t sep_x, int32_t sep_y) const;
    int32_t place_cells();
    bool set_up_text(int32_t tallest);
    bool bind_char_matrix();
    void create_text_objects();
    bool resize_text(int32_t tallest);
    void send_text_defaults();
    void read_matrix_info();
    void remember_style(const float colour[4], const Text_Cell& cell, symbol* font, symbol* face);

    bool cell_geometry(const Text_Cell& cell, bool wide, int& xs, int& ys, int& draw_w) const;
    Pixel_Cache* prepare_caches(Text_Cell& cell, bool overlay_pass);
    void draw_empty(const Text_Cell& cell, Pixel_Cache& cache, uint8_t* frame, int xs, int ys, int draw_w,
                    const float* bgc);
    void rasterise(const Text_Cell& cell, const char* display_text, const float* bgc, bool overlay_pass);
    void copy_pixels(const Text_Cell& cell, Pixel_Cache& cache, uint8_t* frame, int xs, int ys, int draw_w,
                     bool overlay_pass, bool push1);
    void paint_control_codes(uint8_t* frame, const Text_Cell& cell, const Push1_Text& line);
    bool render_bar(const Text_Cell& cell);
    void paint_bar(const Text_Cell& cell, const Bar_Geometry& bar, uint8_t* target, int32_t unfilled);

    bool draw_row_highlight(uint8_t* buf, bool clear, float intensity);
    bool draw_col_highlight(uint8_t* buf, bool clear);
    int32_t last_highlight_row() const;
    uint8_t* drawing_buffer(uint8_t* buf);

    Span move_columns() const;
    Span move_rows() const;
    void move_vertical(int32_t y, const Span& cols, const Span& rows);
    void move_horizontal(int32_t x, const Span& cols, const Span& rows);
    void move_cell(int64_t from, int64_t to);
    void clear_cell(int64_t index);

    Text_Cell& cell_at(int32_t col, int32_t row) { return cells[size_t(row) * cells_x + col]; }
    const Text_Cell& cell_at(int32_t col, int32_t row) const { return cells[size_t(row) * cells_x + col]; }
    bool inside(int64_t col, int64_t row) const { return col >= 0 && col < cells_x && row >= 0 && row < cells_y; }

    // The char matrix as the host made it.
    int32_t jit_w = 0, jit_h = 0;
    long jit_rowbytes = 0;
    // The last font and face sent, so a warm draw interns nothing.
    symbol* font_sym = nullptr;
    symbol* face_sym = nullptr;
    // What the host's text and render objects were last given: they keep
    // it, so a cell drawn like the one before sends only what differs.
    // Forgotten whenever the objects are made again.
    struct Sent_Style {
        bool known = false;  // colour, align and size were sent
        float colour[4] = {};
        int32_t align = 0, size = 0;
        symbol* font = nullptr;  // null: not known
        symbol* face = nullptr;
        bool erase_known = false;
        float erase[4] = {};
    };
    Sent_Style sent;
};

template <typename Op>
void Text_Matrix::update(const char* caller, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Op op) {
    if (IMAX_Lumadeck_Output* out = output()) {
        out->trace("Text_Matrix::update: %s %dx%d->%dx%d, show: %d", caller && *caller ? caller : "(Unknown caller)",
                   int(std::clamp<int64_t>(x0, INT32_MIN, INT32_MAX)), int(std::clamp<int64_t>(y0, INT32_MIN, INT32_MAX)),
                   int(std::clamp<int64_t>(x1, INT32_MIN, INT32_MAX)), int(std::clamp<int64_t>(y1, INT32_MIN, INT32_MAX)),
                   show);
    }
    if (!show) return;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const int64_t r0 = std::max<int64_t>(y0, 0), r1 = std::min<int64_t>(y1, cells_y);
    const int64_t c0 = std::max<int64_t>(x0, 0), c1 = std::min<int64_t>(x1, cells_x);
    for (int64_t r = r0; r < r1; ++r)
        for (int64_t c = c0; c < c1; ++c) op(cell_at(int32_t(c), int32_t(r)));
}
