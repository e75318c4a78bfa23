/*
 * Draws overlays straight into a display buffer: a pulsing outline around the highlighted row, a
 * steady outline around the highlighted column, and connector lines over each group's cells in the
 * groups row. A null buffer means the instance's current own-mode display buffer, and clearing
 * draws the same shapes at zero intensity or value, which is how old overlays are painted out
 * before new ones are drawn. groups() clears, rewrites and redraws the connectors; update_timers_2
 * steps the pulse and redraws the highlights each tick.
 */
#include "text/Text_Matrix.h"

#include <mutex>

#include "Critical_Region.h"
#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Instance.h"
#include "text/Text_Matrix_helpers.h"

using namespace text_matrix_helpers;

// ---------------------------------------------------------------- highlights, groups, pulse

uint8_t* Text_Matrix::drawing_buffer(uint8_t* buf) {
    // A given buffer is used as is; without one and without an instance the result stays null, so
    // the drawers return false.
    if (buf || !inst) return buf;
    return inst->get_display_buf(Lumadeck_Instance::OWN_MODE, Lumadeck_Instance::CURRENT_BUFFER);
}

bool Text_Matrix::draw_highlights(uint8_t* buf, bool clear, float intensity) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    buf = drawing_buffer(buf);
    if (!buf) return false;
    // A negative intensity means the current pulse intensity; both outlines are drawn before their
    // results are combined.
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
    // The outline's width comes from row 1: the last cell with text there, scanning from the
    // right; none means no outline.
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
        // Columns within three pixels of either end also get the sides, down to the last cell's
        // bottom: first.x 0 and an end cell at x 100, width 20, give sides at x 0..2 and 117..119.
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
            // Only red, green and blue are compared, exactly; alpha is ignored.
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
    // Full intensity always, so the pulse never reaches the column.
    const int32_t value = get_colour(highlight_col_colour, clear ? 0.0f : 1.0f, false);
    const int64_t y_last = int64_t(bottom.y) + bottom.h - 1;
    const int64_t x_last = int64_t(bottom.x) + bottom.w - 1;
    for (int64_t y = std::max<int64_t>(top.y, 0); y <= std::min<int64_t>(y_last, H - 1); ++y) {
        for (int k = 0; k < HIGHLIGHT_SIDE; ++k) {
            put_clipped(buf, int64_t(top.x) + k, y, value);
            // The right side covers top.x+top.w-2 through top.x+top.w.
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
        // A start outside the groups row skips the group; an end past the grid is pulled to the
        // last column.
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
            // Past the tail the line is 0: an end cell at x 200, width 60, has tail 248, so x
            // 249..259 are black. The row under the three coloured lines is always written 0.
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
    // Highlights are drawn before result is combined, so they are drawn even when the connectors
    // were.
    if (groups && groups_row != -1 && group_count != 0 && show_groups) result = draw_group_connectors(buf, clear);
    if (highlights && ((highlight_col != -1 && show_highlight_col) || (highlight_row != -1 && show_highlight_row)))
        result = draw_highlights(buf, clear, pulse_intensity) || result;
    return result;
}

void Text_Matrix::groups(long ac, const atom* av) {
    if (!inst || !inst->engine || !inst->engine->features.has_groups) return;
    if (ac < 0 || !av) ac = 0;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The old connectors are painted out first, while their positions are still in the record.
    draw_group_connectors(nullptr, true);
    bool triples = ac % 3 == 0;
    for (long i = 0; i < ac && triples; ++i) triples = av[i].a_type == A_LONG;
    if (triples) {
        // Triples beyond the record's room are ignored.
        for (long g = 0; g < ac / 3 && g < MAX_GROUPS; ++g) {
            const t_atom_long start = atom_getlong(&av[3 * g]), count = atom_getlong(&av[3 * g + 1]);
            group_start[g] = int32_t(clamp64(start, INT32_MIN, INT32_MAX));
            // Start and count are each clamped to 32 bits and their sum clamped again: start 2,
            // count 3 gives end 5.
            group_end[g] = int32_t(clamp64(clamp64(start, INT32_MIN, INT32_MAX) + clamp64(count, INT32_MIN, INT32_MAX),
                                           INT32_MIN, INT32_MAX));
            get_colour(int32_t(atom_getlong(&av[3 * g + 2]) & 0xFFFFFF), group_colour[g]);
        }
    }
    group_count = int32_t(std::min<long>(ac / 3, MAX_GROUPS));
    draw_group_connectors(nullptr, false);
    // The groups row is marked dirty so its cells redraw under the new connectors.
    update("groups", 0, groups_row, cells_x, int64_t(groups_row) + 1, [](Text_Cell& c) { c.dirty = true; });
}

bool Text_Matrix::update_timers_2() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The pulse rises by 0.25 to a cap of 1.0 (0.4, 0.65, 0.9, 1.0), then falls by 0.1 until it
    // drops below 0.4 and restarts rising from there; any other state means no pulse, so nothing
    // is drawn.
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
