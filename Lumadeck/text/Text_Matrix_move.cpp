/*
 * Shifts cell contents across the grid by whole cells while the fixed margins stay put, and logs
 * the matrix state. move() works out the moving columns and rows once, then runs a vertical pass
 * and a horizontal pass over them. Each pass copies a cell from its source position, or clears it
 * when the source lies outside the readable range. Both passes walk away from the direction of
 * travel so every source is read before it is overwritten.
 */
#include "text/Text_Matrix.h"

#include <mutex>
#include <sstream>

#include "Critical_Region.h"
#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Instance.h"
#include "text/Text_Matrix_helpers.h"

using namespace text_matrix_helpers;

// A run of cell indexes first..last-1 along one axis.
struct Text_Matrix::Span {
    int32_t first, last;
};

// ---------------------------------------------------------------- move and dump

// The columns that take part in a move: the fixed margins, clamped to the grid, stay out.
Text_Matrix::Span Text_Matrix::move_columns() const {
    // Margins are clamped to 0..cells_x and last is held at or above left, so oversized margins
    // give an empty span: with 8 columns, fixed_left 1 and fixed_right 2, columns 1..5 move.
    const int32_t left = int32_t(clamp64(fixed_left, 0, cells_x));
    const int32_t right = int32_t(clamp64(fixed_right, 0, cells_x));
    return {left, std::max(left, cells_x - right)};
}

Text_Matrix::Span Text_Matrix::move_rows() const {
    // Only the top margin holds rows back; the moving rows run to the last row.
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
        // A positive y moves content down, so rows are walked bottom-up; a row whose source lies
        // above the moving rows or past the grid is cleared. With y 1 and one fixed top row, row 1
        // is cleared and each row below takes the one above.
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
        // Moving right walks from the right edge, for the same reason as the vertical pass.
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
    // Rows move before columns, both over the spans worked out before either pass.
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
    // The opaque and highlight fields are logged only for matrices that are not P1.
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
        // The listed groups stop at MAX_GROUPS even when the count is larger.
        for (int32_t i = 0; i < std::min(group_count, int32_t(MAX_GROUPS)); ++i)
            groups_line << "Group " << i << ": " << group_start[i] << "->" << group_end[i];
    }
    out->info("%s", groups_line.str().c_str());
}
