// Notes, steps and drawing of a note matrix. Lanes, fold, tiles and the
// property keywords are in Note_Matrix_lanes.cpp, the following of edits in
// Note_Matrix_follow.cpp; the class is the same.
#include "notes/Note_Matrix.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "AtomList.h"
#include "Critical_Region.h"
#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Instance.h"
#include "Push2_Frame.h"

namespace {

constexpr int W = Push2_Frame::WIDTH;
constexpr int H = Push2_Frame::HEIGHT;
// A note in a note list: pitch, start, length, velocity, muted.
constexpr long NOTE_ATOMS = 5;
constexpr float MUTED_GREY = 0.5f;
// Notes outside a shown loop: fill and outline dimmed, in grey.
constexpr float IN_LOOP = 1.0f, FILL_OUTSIDE_LOOP = 0.35f, OUTLINE_OUTSIDE_LOOP = 0.25f;
// A note of one step spans one cell pitch less this many pixels.
constexpr double NOTE_GAP = 2.0;
constexpr float PERCENT = 100.0f;
// The longest length drawn, in beats: its percentage of a step still fits an int.
constexpr float MAX_NOTE_BEATS = float(Note_Matrix::MAX_STEP / Note_Matrix::STEPS_PER_BEAT);

// Atoms of a note list, read in place when they hold the type asked for (as
// a producer sends them), through the host otherwise: a long clip passes
// here five atoms a note.
inline int64_t read_long(const atom* a) {
    return a->a_type == A_LONG ? int64_t(a->a_w.w_long) : int64_t(atom_getlong(a));
}
inline double read_float(const atom* a) {
    return a->a_type == A_FLOAT ? double(a->a_w.w_float) : double(atom_getfloat(a));
}

// A colour value: the pixel's first byte in the buffer is its high byte.
inline void put_value(uint8_t* buf, int x, int y, int32_t value) {
    uint8_t* p = buf + Push2_Frame::offset(x, y);
    p[0] = uint8_t((value >> 8) & 0xFF);
    p[1] = uint8_t(value & 0xFF);
}

}  // namespace

Note_Matrix::Note_Matrix(Lumadeck_Instance* instance, const std::string& name, int32_t cells_x, int32_t cells_y,
                         int32_t id, int32_t cell_w, int32_t cell_h, int32_t sep_x, int32_t sep_y)
    : Text_Matrix(instance, name, false, cells_x, cells_y, id, cell_w, cell_h, sep_x, sep_y) {
    note_lane_map.fill(-1);
    clear_notes(true, false);
}

Note_Matrix::~Note_Matrix() = default;

// ---------------------------------------------------------------- the note list

// The output is fetched on a failure only: every note of a list passes here.
bool Note_Matrix::valid_note(int64_t pitch, double start, double len, const char* op) {
    if (pitch < 0 || pitch >= NOTE_COUNT) {
        if (IMAX_Lumadeck_Output* out = output())
            out->err("%s: Invalid pitch: %lld", op, static_cast<long long>(pitch));
        return false;
    }
    if (!std::isfinite(start) || std::fabs(start) * STEPS_PER_BEAT > MAX_STEP) {
        if (IMAX_Lumadeck_Output* out = output()) out->err("%s: Invalid start: %g", op, start);
        return false;
    }
    if (!std::isfinite(len)) {
        if (IMAX_Lumadeck_Output* out = output()) out->err("%s: Invalid length: %g", op, len);
        return false;
    }
    return true;
}

int Note_Matrix::note(const AtomList& list, bool has_index) {
    Critical_Region region;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const atom* av = list.argv();
    const long first = has_index ? 1 : 0;
    const long n = av ? list.size() - first : 0;
    if (n <= 0 || n % NOTE_ATOMS != 0) return 0;
    // Read and checked whole first: a list with one bad note stores nothing.
    // The kept buffer is borrowed for the walk: placing a note writes to the
    // outlets, and a patch may answer with another note list right away.
    std::vector<Note> batch;
    batch.swap(incoming);
    batch.clear();
    for (long i = 0; i < n; i += NOTE_ATOMS) {
        const atom* g = av + first + i;
        const int64_t pitch = read_long(&g[0]);
        const double start = read_float(&g[1]), len = read_float(&g[2]);
        if (!valid_note(pitch, start, len, "note")) {
            incoming.swap(batch);
            return 0;
        }
        const int64_t vel = std::clamp<int64_t>(read_long(&g[3]), INT32_MIN, INT32_MAX);
        batch.push_back(Note{int(pitch), float(start), float(len), int(vel), read_long(&g[4]) == 1});
    }
    IMAX_Lumadeck_Output* out = output();
    int drawn = 0;
    for (const Note& each : batch) {
        if (add_note(each, false, m_fold, out)) ++drawn;
        notes_updated = 1;
    }
    incoming.swap(batch);
    return drawn;
}

// ---------------------------------------------------------------- placing notes

bool Note_Matrix::process_note(int note, float start, float len, int vel, bool muted, bool replay, bool fold) {
    Critical_Region region;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return add_note(Note{note, start, len, vel, muted}, replay, fold, output());
}

bool Note_Matrix::add_note(const Note& n, bool replay, bool fold, IMAX_Lumadeck_Output* out) {
    if (!valid_note(n.note, n.start, n.len, "process_note")) return false;
    store_note(n);
    return place_note(n, replay, fold, out);
}

void Note_Matrix::store_note(const Note& n) {
    note_seen[size_t(n.note)] = true;
    ++live_pitch_count[size_t(n.note)];
    const float step = float(STEPS_PER_BEAT) * n.start;
    if (!step_index.empty() && step < step_index.back().first) step_index_sorted = false;
    step_index.emplace_back(step, uint32_t(live_notes.size()));
    live_notes.push_back(n);
}

bool Note_Matrix::place_note(const Note& n, bool replay, bool fold, IMAX_Lumadeck_Output* out) {
    const float step = float(STEPS_PER_BEAT) * n.start;
    const bool in_range = note_low <= n.note && n.note <= note_high;
    const bool in_view = step >= float(step_start) && step < float(step_end);
    if (out)
        out->debug("process_note: note: %d, start: %.2f, len: %.2f, step: %.2f, vel: %d, note_in_range: %d(%d->%d), "
                   "step_in_view: %d(%d->%d), replay: %d, fold: %d",
                   n.note, double(n.start), double(n.len), double(step), n.vel, in_range, note_low, note_high,
                   in_view, step_start, step_end, replay, m_fold);
    // While folded, notes sent under an update lock are only stored: the
    // lock's end lays out the lanes for them.
    if (m_fold && !replay && inst && !inst->updating) {
        if (out) out->debug("not processing note: note: %d, fold: %d, replay: %d, updating: %d", n.note, m_fold, 0, 0);
        return false;
    }
    if (!in_view || !(in_range || fold)) return false;
    const int lane = note_lane_map[size_t(n.note)];
    if (lane == -1) return false;
    if (out) out->trace("process_note: map note: %d -> lane: %d", n.note, lane);
    if (lane < 0 || lane >= lane_rows()) {
        if (out) out->err("process_note: Cannot create new note for lane: %d", lane);
        return false;
    }
    // Every cell of a row has the lane's y, width and height: the first one gives them.
    const Text_Cell* base = get_cell(0, lane);
    if (!base) {
        if (out) out->err("process_note: Cannot fetch base matrix cell: %dx%d", 0, lane);
        return false;
    }
    const int k = lane_note_counts[size_t(lane)];
    Text_Cell* cell = get_note_cell(-1, lane);
    if (!cell) {
        if (out) out->err("process_note: Lane full: %d, notes: %d", lane, k);
        return false;
    }
    cell->matrix = this;
    cell->col = int(std::trunc(step));
    cell->row = lane;
    cell->x = x_offs + int(std::trunc(float(pitch_x) * (step - float(step_start))));
    cell->y = base->y;
    cell->w = base->w;
    cell->h = base->h;
    cell->velocity = n.vel;
    colour_note_cell(*cell, n);
    const float len = std::clamp(n.len, 0.0f, MAX_NOTE_BEATS);
    cell->v = int(std::trunc(len * float(STEPS_PER_BEAT) * PERCENT));
    cell->dirty = true;
    if (out) out->debug("process_note: index: %d, xs: %d, ys: %d, len: %d%%", k, cell->x - x_offs, cell->y, cell->v);
    return true;
}

// Loud notes are the note colour, soft ones paler; muted ones grey.
void Note_Matrix::colour_note_cell(Text_Cell& cell, const Note& n) const {
    for (int i = 0; i < 3; ++i) {
        if (n.muted) cell.bg[i] = MUTED_GREY;
        else cell.bg[i] = note_colour[i] != 0.0f ? note_colour[i] : float(1.0 - n.vel / 127.0);
    }
    cell.bg[3] = 1.0f;
}

int Note_Matrix::lane_rows() const {
    return std::min(cells_y, note_rows);
}

Text_Cell* Note_Matrix::get_note_cell(int slot, int lane) {
    if (lane < 0 || lane >= lane_rows() || slot < -1 || slot >= NOTE_SLOTS) return nullptr;
    int& count = lane_note_counts[size_t(lane)];
    if (slot == -1) {
        if (count >= NOTE_SLOTS) return nullptr;
        slot = count++;
    }
    return &note_cells[size_t(lane) * NOTE_SLOTS + size_t(slot)];
}

int Note_Matrix::lane_note_count(int lane) const {
    if (lane < 0 || lane >= lane_rows()) return 0;
    return lane_note_counts[size_t(lane)];
}

int Note_Matrix::lane_of(int pitch) const {
    return pitch >= 0 && pitch < NOTE_COUNT ? note_lane_map[size_t(pitch)] : -1;
}

// ---------------------------------------------------------------- clearing and replaying

void Note_Matrix::clear_notes(bool clear_live, bool fold) {
    Critical_Region region;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (IMAX_Lumadeck_Output* out = output())
        out->debug("clear_notes: h: %d, clear_live: %d, fold: %d", cells_y, clear_live, fold);
    if (clear_live) {
        get_note_step_counts(old_step_notes);
        live_notes.clear();
        step_index.clear();
        step_index_sorted = true;
        live_pitch_count.fill(0);
    }
    reset_note_cells();
    if (!fold) lanes_in_view = range_lanes;
    note_seen.fill(false);
    // The lane labels stay: they name the lanes, and clearing notes moves no
    // pitch to another lane. Every redraw writes them anew.
    update("clear_notes", 0, 0, cells_x, cells_y, [](Text_Cell& c) { c.dirty = true; });
}

// The note cells of the grid's rows, all free. The array is kept while the
// row count stays: every field a placement reads is written by it, and the
// cells used before are reset so that none shows an old note.
void Note_Matrix::reset_note_cells() {
    if (!note_cells || note_rows != cells_y) {
        note_rows = cells_y;
        note_cells.reset(new Text_Cell[size_t(note_rows) * NOTE_SLOTS]);
        for (size_t i = 0, n = size_t(note_rows) * NOTE_SLOTS; i < n; ++i) note_cells[i].matrix = this;
    } else {
        for (int lane = 0; lane < note_rows; ++lane) {
            for (int k = 0; k < lane_note_counts[size_t(lane)]; ++k) {
                Text_Cell& c = note_cells[size_t(lane) * NOTE_SLOTS + size_t(k)];
                c.col = c.row = c.x = c.y = c.w = c.h = c.velocity = 0;
                c.v = 100;
                c.dirty = false;
                std::copy(COL_BLACK, COL_BLACK + 4, c.bg);
            }
        }
    }
    lane_note_counts.assign(size_t(note_rows), 0);
}

// The indexes are unique and grow with arrival, so sorting the pairs whole
// keeps the notes of one step in their order of arrival, as a stable sort
// by step would, without the stable sort's buffer.
void Note_Matrix::sort_step_index() {
    if (step_index_sorted) return;
    std::sort(step_index.begin(), step_index.end());
    step_index_sorted = true;
}

const std::vector<uint32_t>& Note_Matrix::notes_in_window() {
    sort_step_index();
    auto by_step = [](const std::pair<float, uint32_t>& e, float s) { return e.first < s; };
    const auto from = std::lower_bound(step_index.begin(), step_index.end(), float(step_start), by_step);
    const auto to = std::lower_bound(from, step_index.end(), float(step_end), by_step);
    window_notes.clear();
    for (auto it = from; it != to; ++it) window_notes.push_back(it->second);
    std::sort(window_notes.begin(), window_notes.end());
    return window_notes;
}

// A note outside the step window is never placed, so only the notes of the
// window are visited: the cost follows what is shown, not what is stored.
void Note_Matrix::replay_live_notes(bool fold) {
    Critical_Region region;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    IMAX_Lumadeck_Output* out = output();
    if (out) out->debug("replay_live_notes: replay: %d, fold: %d", int(live_notes.size()), fold);
    clear_notes(false, fold);
    for (int p = 0; p < NOTE_COUNT; ++p) note_seen[size_t(p)] = live_pitch_count[size_t(p)] > 0;
    int drawn = 0;
    // Walked from a borrowed buffer and placed from copies: a note list that
    // a patch sends back from an outlet during the walk must not move them.
    notes_in_window();
    std::vector<uint32_t> shown;
    shown.swap(window_notes);
    for (uint32_t i : shown) {
        const Note n = live_notes[i];
        if (place_note(n, true, fold, out)) ++drawn;
    }
    window_notes.swap(shown);
    if (out) out->debug("replay_live_notes: replayed: %d", drawn);
    send_note("count", drawn);
}

void Note_Matrix::send_note(const char* word, int a) {
    AtomList list;
    list.push(word);
    list.push(a);
    if (IMAX_Lumadeck_Output* out = output()) out->note(list);
}

void Note_Matrix::send_note(const char* word, int a, int b) {
    AtomList list;
    list.push(word);
    list.push(a);
    list.push(b);
    if (IMAX_Lumadeck_Output* out = output()) out->note(list);
}

void Note_Matrix::redraw(bool fold, bool keep_highlight) {
    Critical_Region region;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    clear_area();
    const int saved = m_highlight_note;
    if (keep_highlight) {
        m_highlight_note = -1;
        highlight_row(-1);
    }
    replay_live_notes(fold);
    display_lane_names(fold);
    tile(m_tile);
    if (keep_highlight) restore_highlight(saved);
}

// Black over this matrix's own area of the text buffer, where its notes are
// painted; the current matrix may be another one, and another mode's
// picture is not the notes'.
void Note_Matrix::clear_area() {
    if (!inst) return;
    uint8_t* buf = inst->get_display_buf(Lumadeck::Mode::Text, Lumadeck_Instance::CURRENT_BUFFER);
    const int64_t x0 = std::max<int64_t>(x_offs, 0), x1 = std::min<int64_t>(int64_t(x_offs) + total_w, W);
    const int64_t y0 = std::max<int64_t>(y_offs, 0), y1 = std::min<int64_t>(int64_t(y_offs) + total_h, H);
    if (x0 >= x1) return;
    for (int64_t y = y0; y < y1; ++y)
        std::fill_n(buf + Push2_Frame::offset(int(x0), int(y)), size_t(x1 - x0) * Push2_Frame::BYTES_PER_PIXEL, uint8_t(0));
}

bool Note_Matrix::restore_highlight(int saved_note) {
    m_highlight_note = saved_note;
    highlight_row(lane_of(saved_note));
    return true;
}

// ---------------------------------------------------------------- drawing

void Note_Matrix::refresh_row(int lane) {
    if (lane < 0 || lane >= lane_rows()) return;
    for (int k = 0; k < lane_note_counts[size_t(lane)]; ++k)
        note_cells[size_t(lane) * NOTE_SLOTS + size_t(k)].dirty = true;
}

int Note_Matrix::refresh(bool timer, bool force, const char* caller) {
    Critical_Region region;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Lanes whose background is redrawn get their notes repainted over it.
    for (int r = 0; r < cells_y; ++r) {
        for (int c = 0; c < cells_x; ++c) {
            const Text_Cell* cell = get_cell(c, r);
            if (cell && (cell->dirty || cell->value_changed)) {
                refresh_row(r);
                break;
            }
        }
    }
    Text_Matrix::refresh(timer, force, caller);
    Lumadeck* engine = inst ? inst->engine : nullptr;
    if (engine && engine->on_timer && !timer && !force) return 0;
    if (inst && !inst->updating && !force) return 0;
    int rendered = 0;
    for (int lane = 0; lane < lane_rows(); ++lane) {
        for (int k = 0; k < lane_note_counts[size_t(lane)]; ++k) {
            Text_Cell& cell = note_cells[size_t(lane) * NOTE_SLOTS + size_t(k)];
            if (!cell.dirty && !force) continue;
            render_note(&cell);
            cell.dirty = false;
            ++rendered;
        }
    }
    // The cursor and highlights lie over the notes: drawn once more.
    int overlays = 0;
    for (int r = 0; r < cells_y; ++r) {
        for (int c = 0; c < cells_x; ++c) {
            Text_Cell* cell = get_cell(c, r);
            if (!cell || cell->overlay[3] == 0.0f) continue;
            cell->dirty = true;
            ++overlays;
        }
    }
    if (get_num_dirty() > 0) {
        if (IMAX_Lumadeck_Output* out = output()) out->debug("refresh overlay");
        Text_Matrix::refresh(timer, force, caller);
    }
    if (rendered > 0) update_display = true;
    return rendered + overlays;
}

void Note_Matrix::render_note(const Text_Cell* cell) {
    if (!cell || !inst) return;
    IMAX_Lumadeck_Output* out = output();
    const bool in_loop = !show_loop || (loop_start != loop_end && loop_start <= cell->col && cell->col < loop_end);
    if (show_loop && out)
        out->trace("render_note: x: %d, loop_start: %d, loop_end: %d, step_start: %d, in_loop: %d", cell->col,
                   loop_start, loop_end, step_start, in_loop);
    uint8_t* buf = inst->get_display_buf(Lumadeck::Mode::Text, Lumadeck_Instance::CURRENT_BUFFER);
    const float* source = cell->overlay[3] != 0.0f ? cell->overlay : cell->bg;
    const int32_t fill = get_colour(source, in_loop ? IN_LOOP : FILL_OUTSIDE_LOOP, !in_loop);
    const int32_t outline = get_colour(outline_colour, in_loop ? IN_LOOP : OUTLINE_OUTSIDE_LOOP, !in_loop);
    if (out)
        out->debug("render_note: %dx%d, w: %d, h: %d, %%age: %d, adjust: %d, erase: %d, in_loop %d", cell->col,
                   cell->row, cell->w, cell->h, cell->v, cell->adjust, cell->use_erase, in_loop);
    const double span = std::trunc(cell->v / 100.0 * (double(cell->w) + sep_x) - NOTE_GAP);
    if (!(span >= 1.0)) return;
    const int64_t width = int64_t(std::min(span, double(INT32_MAX)));
    const int32_t edge = note_outline ? outline : fill;
    // Only the rows and columns on the display are visited.
    const int64_t j0 = std::max<int64_t>(0, -int64_t(cell->y)), j1 = std::min<int64_t>(cell->h, H - int64_t(cell->y));
    for (int64_t j = j0; j < j1; ++j) {
        const bool border_row = j == 0 || j == cell->h - 1;
        paint_note_row(buf, cell->y + j, cell->x, width, edge, border_row ? edge : fill);
    }
}

// One pixel row of a note: its first and last column in the edge colour,
// the columns between in the inside colour; cut to the display.
void Note_Matrix::paint_note_row(uint8_t* buf, int64_t py, int64_t x, int64_t width, int32_t edge,
                                 int32_t inside) const {
    const int64_t i0 = std::max<int64_t>(0, -x), i1 = std::min<int64_t>(width, W - x);
    for (int64_t i = i0; i < i1; ++i)
        put_value(buf, int(x + i), int(py), i == 0 || i == width - 1 ? edge : inside);
}

// ---------------------------------------------------------------- layout and step window

bool Note_Matrix::set_dims(int32_t cx, int32_t cy, int32_t cw, int32_t ch, int32_t xo, int32_t yo, int32_t tw,
                           int32_t th, int32_t sx, int32_t sy, bool adjust) {
    Critical_Region region;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const bool changed = Text_Matrix::set_dims(cx, cy, cw, ch, xo, yo, tw, th, sx, sy, adjust);
    // A resize keeps the live notes; a plain layout starts empty.
    clear_notes(!adjust, m_fold);
    steps_in_view = cells_x;
    return changed;
}

void Note_Matrix::dims_changed() {
    Critical_Region region;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (IMAX_Lumadeck_Output* out = output()) out->debug("Note_Matrix::dims_changed: %d", lanes_in_view);
    if (lanes_in_view == 0) return;
    if (Text_Matrix* column = lane_column()) column->set_dims(-1, -1, -1, -1, -1, y_offs, -1, total_h, 2, 1, false);
    redraw(m_fold, true);
    highlight_step(current_step, true, false);
}

void Note_Matrix::set_steps_in_view(int start, int end, bool set_count, bool do_redraw) {
    step_start = start;
    step_end = end == -1 ? start + steps_in_view : end;
    if (set_count) steps_in_view = step_end - start;
    if (IMAX_Lumadeck_Output* out = output()) out->debug("highlight_step: reset_view: %d->%d", start, step_end - 1);
    if (do_redraw) redraw(m_fold, true);
}

// The start of the page of steps_in_view steps that holds the step. Pages
// start at multiples of the page size, before 0 too.
int Note_Matrix::page_start(int64_t step) const {
    if (steps_in_view < 1) return int(step);
    int64_t rem = step % steps_in_view;
    if (rem < 0) rem += steps_in_view;
    return int(step - rem);
}

void Note_Matrix::highlight_step(int step, bool store, bool check_in_view) {
    Critical_Region region;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    IMAX_Lumadeck_Output* out = output();
    if (store) current_step = step;
    const int row = m_highlight_row == -1 ? 0 : m_highlight_row;
    if (out)
        out->debug("highlight_step: show_step: %d, row: %d, step: %d, store: %d, check_in_view: %d, follow_step: %d",
                   show_step, row, step, store, check_in_view, follow_step);
    if (!show_step) return;
    int cleared = 0;
    update("highlight_step", 0, 0, cells_x, cells_y, [&cleared](Text_Cell& c) {
        if (c.overlay[3] != 0.0f) {
            c.dirty = true;
            ++cleared;
        }
        std::fill(c.overlay, c.overlay + 4, 0.0f);
    });
    if (out) out->trace("highlight_step: clear: num_dirty: %d", cleared);
    if (step < 0) return;
    int64_t column = int64_t(step) - step_start;
    if (follow_step && check_in_view && (column < 0 || column >= steps_in_view)) {
        set_steps_in_view(page_start(step), -1, false, true);
        column = int64_t(step) - step_start;
    }
    if (out)
        out->debug("highlight_step: step: %d, step_star: %d, display_step: %d, steps_in_view: %d", step, step_start,
                   int(column), steps_in_view);
    int marked = 0;
    const float* colour = highlight_col_colour;
    auto cursor = [&marked, colour](Text_Cell& c) {
        if (c.overlay[3] != 1.0f) {
            c.dirty = true;
            ++marked;
        }
        std::copy(colour, colour + 3, c.overlay);
        c.overlay[3] = 1.0f;
    };
    if (show_step_full) update("highlight_step", column, 0, column + 1, cells_y, cursor);
    else update("highlight_step", column, row, column + 1, int64_t(row) + 1, cursor);
    if (out) out->trace("highlight_step: num_dirty: %d", marked);
}

// ---------------------------------------------------------------- dump

void Note_Matrix::dump() {
    Critical_Region region;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    Text_Matrix::dump();
    IMAX_Lumadeck_Output* out = output();
    if (!out) return;
    out->info("Notes: range: %d->%d, steps: %d->%d, loop: %d->%d, show_loop: %d, tile: %d, fold: %d (%d->%d), "
              "show_step: %d(%d), follow_step: %d, step: %d, highlight_row: %d, highlight_note: %d, drum: %d. "
              "steps_in_view: %d",
              note_low, note_high, step_start, step_end, loop_start, loop_end, show_loop, m_tile, m_fold, fold_min,
              fold_max, show_step, show_step_full, follow_step, current_step, m_highlight_row, m_highlight_note, drum,
              steps_in_view);
    for (int lane = 0; lane < lane_rows(); ++lane) {
        std::ostringstream line;
        line << "Lane: " << lane << ", num_notes: " << lane_note_counts[size_t(lane)] << " ";
        for (int k = 0; k < lane_note_counts[size_t(lane)]; ++k)
            line << note_cells[size_t(lane) * NOTE_SLOTS + size_t(k)].to_string(false) << ", ";
        out->info("%s", line.str().c_str());
    }
    std::ostringstream names;
    names << "Lane names: ";
    for (const auto& [pitch, label] : lane_names) names << pitch << ": " << label << ", ";
    out->info("%s", names.str().c_str());
}
