// Laying out the grid: cell sizes derived from the area, the rows that take
// the leftover pixels, keeping values, and refusing sizes that cannot show.
#include <algorithm>
#include <vector>

#include "Push2_Frame.h"
#include "Text_Test_Fixture.h"

namespace {

// The layout expected of a matrix: counts, cell size, offsets, area, and the place of every column
// and row.
struct Grid {
    int cells_x, cells_y, cell_w, cell_h, x_offs, y_offs, total_w, total_h;
    std::vector<int> xs;  // x of every column
    std::vector<int> ys;  // y of every row
    std::vector<int> hs;  // height of every row
};

// Besides the matrix fields, checks every cell's place, size, indices and back pointer; xs and ys
// are asserted to the counts first because they are indexed below.
void expect_grid(Text_Matrix& m, const Grid& g, const std::string& what) {
    EXPECT_EQ(m.cells_x, g.cells_x) << what;
    EXPECT_EQ(m.cells_y, g.cells_y) << what;
    EXPECT_EQ(m.cell_w, g.cell_w) << what;
    EXPECT_EQ(m.cell_h, g.cell_h) << what;
    EXPECT_EQ(m.total_w, g.total_w) << what;
    EXPECT_EQ(m.total_h, g.total_h) << what;
    ASSERT_EQ(int(g.xs.size()), m.cells_x) << what;
    ASSERT_EQ(int(g.ys.size()), m.cells_y) << what;
    for (int r = 0; r < m.cells_y; ++r) {
        for (int c = 0; c < m.cells_x; ++c) {
            const Text_Cell* cell = m.get_cell(c, r);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->x, g.xs[c]) << what << " cell " << c << "," << r;
            EXPECT_EQ(cell->y, g.ys[r]) << what << " cell " << c << "," << r;
            EXPECT_EQ(cell->w, g.cell_w) << what;
            EXPECT_EQ(cell->h, g.hs[r]) << what << " row " << r;
            EXPECT_EQ(cell->col, c);
            EXPECT_EQ(cell->row, r);
            EXPECT_EQ(cell->matrix, &m);
        }
    }
}

// For example, steps(0, 120, 8) gives 0, 120, ..., 840.
std::vector<int> steps(int first, int pitch, int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(first + pitch * i);
    return v;
}

// Rows of pitch p from y0, the first `extra` rows one pixel taller.
std::vector<int> rows_y(int y0, int pitch, int n, int extra) {
    std::vector<int> v;
    // The min adds one pixel for each taller row above r: rows_y(20, 17, 8, 4) gives 20, 38, 56,
    // 74, 92, 109, 126, 143.
    for (int r = 0; r < n; ++r) v.push_back(y0 + pitch * r + std::min(r, extra));
    return v;
}

std::vector<int> rows_h(int h, int n, int extra) {
    std::vector<int> v;
    for (int r = 0; r < n; ++r) v.push_back(r < extra ? h + 1 : h);
    return v;
}

}  // namespace

class Text_Geometry : public Text_Test {};

// 8 columns in 960 pixels with gaps of 2: (960 - 7 * 2) / 8 = 118.
TEST_F(Text_Geometry, TheMainMatrixGivesTheLeftoverPixelsToTheFirstRows) {
    // set_dims(8, 6, 0, 0, 0, 0, 0, 0, 2, 1): 118 x 25, 4 rows one taller.
    expect_grid(main_matrix(),
                {8, 6, 118, 25, 0, 0, 960, 160, steps(0, 120, 8), {0, 27, 54, 81, 108, 134}, {26, 26, 26, 26, 25, 25}},
                "main");
    // The pitch is the cell plus the gap: 118 + 2 across, 25 + 1 down.
    EXPECT_EQ(main_matrix().pitch_x, 120);
    EXPECT_EQ(main_matrix().pitch_y, 26);
    // For each row, the extra pixels above it, as rows_y adds them: min(r, 4).
    EXPECT_EQ(main_matrix().row_extra, (std::vector<int32_t>{0, 1, 2, 3, 4, 4}));
}

// The args are cells_x, cells_y, cell_w, cell_h, x_offs, y_offs, total_w and total_h; a cell size
// of 0 is derived, as in the Sequence header: (840 - 7 * 2) / 8 = 103, at a pitch of 105 from x =
// 120.
TEST_F(Text_Geometry, BuiltInLayoutGrids) {
    struct Case {
        const char* what;
        int args[8];
        Grid grid;
    } cases[] = {
        {"Session", {8, 10, 0, 0, 0, 0, 0, 0},
         {8, 10, 118, 15, 0, 0, 960, 160, steps(0, 120, 8), rows_y(0, 16, 10, 0), rows_h(15, 10, 0)}},
        {"Sequence header", {8, 1, 0, 0, 120, 0, 840, 20},
         {8, 1, 103, 20, 120, 0, 840, 20, steps(120, 105, 8), {0}, {20}}},
        {"Sequence steps", {16, 8, 0, 0, 120, 20, 840, 140},
         {16, 8, 50, 16, 120, 20, 840, 140, steps(120, 52, 16), rows_y(20, 17, 8, 4), rows_h(16, 8, 4)}},
        {"Sequence lanes", {1, 8, 0, 0, 0, 20, 115, 140},
         {1, 8, 115, 16, 0, 20, 115, 140, {0}, rows_y(20, 17, 8, 4), rows_h(16, 8, 4)}},
        {"Notes header", {3, 1, 0, 0, 0, 0, 960, 30}, {3, 1, 318, 30, 0, 0, 960, 30, {0, 320, 640}, {0}, {30}}},
        {"Notes body", {1, 1, 0, 0, 0, 30, 960, 130}, {1, 1, 960, 130, 0, 30, 960, 130, {0}, {30}, {130}}},
    };
    int id = 1;
    for (const Case& k : cases) {
        // Each case gets its own id, which is part of the matrix's name.
        auto m = make_matrix(1, 1, 0, 0, id++);
        const int* a = k.args;
        m->set_dims(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], 2, 1, false);
        expect_grid(*m, k.grid, k.what);
    }
}

TEST_F(Text_Geometry, MinusOneKeepsEverythingAndMarksEveryCellDirty) {
    Text_Matrix& m = main_matrix();
    // With -1 everywhere nothing changes, so the call returns false, yet all 48 cells are marked
    // dirty.
    EXPECT_FALSE(m.set_dims(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, false));
    expect_grid(m, {8, 6, 118, 25, 0, 0, 960, 160, steps(0, 120, 8), {0, 27, 54, 81, 108, 134}, {26, 26, 26, 26, 25, 25}},
                "kept");
    EXPECT_EQ(m.get_num_dirty(), 48);
}

TEST_F(Text_Geometry, ZeroCountsMeanOneCell) {
    Text_Matrix& m = main_matrix();
    // Zero counts give one cell that covers the whole 960 x 160 area.
    EXPECT_TRUE(m.set_dims(0, 0, 0, 0, 0, 0, 0, 0, 2, 1, false));
    expect_grid(m, {1, 1, 960, 160, 0, 0, 960, 160, {0}, {0}, {160}}, "one cell");
}

TEST_F(Text_Geometry, OffsetsAloneMoveTheCellsWithoutCountingAsAChange) {
    Text_Matrix& m = main_matrix();
    set_text(m, 2, 1, "kept");
    // Offsets alone return false and keep the text; the cells move by 10 and 5, and all are marked
    // dirty.
    EXPECT_FALSE(m.set_dims(-1, -1, -1, -1, 10, 5, -1, -1, -1, -1, false));
    expect_grid(m, {8, 6, 118, 25, 10, 5, 960, 160, steps(10, 120, 8), {5, 32, 59, 86, 113, 139}, {26, 26, 26, 26, 25, 25}},
                "moved");
    EXPECT_EQ(m.get_cell(2, 1)->text, "kept");
    EXPECT_EQ(m.get_num_dirty(), 48);
}

TEST_F(Text_Geometry, ANewCellCountReplacesTheCellsWithEmptyCleanOnes) {
    Text_Matrix& m = main_matrix();
    set_text(m, 0, 0, "gone");
    // A new count returns true, the cells are rebuilt empty and clean, and row_extra follows the
    // new 2 rows.
    EXPECT_TRUE(m.set_dims(4, 2, 0, 0, 0, 0, 0, 0, 2, 1, false));
    EXPECT_EQ(m.get_cell(0, 0)->text, "");
    EXPECT_EQ(m.get_num_dirty(), 0);
    EXPECT_EQ(m.row_extra.size(), 2u);
}

TEST_F(Text_Geometry, ANewTotalRecomputesAnExplicitCellWidth) {
    auto m = make_matrix(4, 1, 100, 20);
    EXPECT_EQ(m->cell_w, 100);
    // The cell width of 50 passed here is not kept: with total 400 it is derived as (400 - 3 * 2)
    // / 4 = 98, and the height becomes the whole 160.
    EXPECT_TRUE(m->set_dims(-1, -1, 50, -1, -1, -1, 400, -1, -1, -1, false));
    EXPECT_EQ(m->cell_w, (400 - 3 * 2) / 4);
    EXPECT_EQ(m->cell_h, (160 - 0) / 1);
}

TEST_F(Text_Geometry, RefusedLayoutsChangeNothingAndSayWhy) {
    struct Case {
        const char* what;
        int args[10];
        const char* field;
    } cases[] = {
        {"count below -1", {-2, 6, 0, 0, 0, 0, 0, 0, 2, 1}, "cells_x"},
        {"more columns than pixels", {961, 6, 0, 0, 0, 0, 0, 0, 2, 1}, "cells_x"},
        {"huge row count", {8, 2000000000, 0, 0, 0, 0, 0, 0, 2, 1}, "cells_y"},
        {"derived width below a pixel", {8, 6, 0, 0, 0, 0, 5, 0, 2, 1}, "cell_w"},
        {"more rows than pixels", {8, 200, 0, 0, 0, 0, 0, 160, 2, 1}, "cells_y"},
        {"gaps eat the height", {8, 100, 0, 0, 0, 0, 0, 0, 2, 1}, "cell_h"},
        {"negative cell width", {8, 6, -5, 25, 0, 0, -1, -1, 2, 1}, "cell_w"},
        {"negative total", {8, 6, 0, 0, 0, 0, -20, 0, 2, 1}, "total_w"},
        {"negative gap", {8, 6, 0, 0, 0, 0, 0, 0, -3, 1}, "sep_x"},
        {"offset far off", {8, 6, 0, 0, 2000000000, 0, 0, 0, 2, 1}, "x_offs"},
        {"cell wider than any pixel position", {1, 1, 65537, 20, 0, 0, -1, -1, 2, 1}, "cell_w"},
        {"cell taller than any pixel position", {1, 1, 50, 65537, 0, 0, -1, -1, 2, 1}, "cell_h"},
        {"cells past the memory of a hundred displays", {64, 16, 0, 0, 0, 0, 65536, 65536, 2, 1}, "grid pixels"},
    };
    Text_Matrix& m = main_matrix();
    set_text(m, 1, 1, "stays");
    // Cleared so that a refused call which marked anything dirty would show in get_num_dirty.
    m.get_cell(1, 1)->dirty = false;
    for (const Case& k : cases) {
        out.clear();
        const int* a = k.args;
        EXPECT_FALSE(m.set_dims(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], false)) << k.what;
        // Each refusal logs exactly one error that names the matrix and the field it rejected.
        EXPECT_EQ(out.count("err", std::string("set_dims: ") + m.name + ": Invalid " + k.field + ": "), 1) << k.what;
        expect_grid(m, {8, 6, 118, 25, 0, 0, 960, 160, steps(0, 120, 8), {0, 27, 54, 81, 108, 134}, {26, 26, 26, 26, 25, 25}},
                    k.what);
        EXPECT_EQ(m.get_cell(1, 1)->text, "stays") << k.what;
        EXPECT_EQ(m.get_num_dirty(), 0) << k.what;
    }
}

// A grid may reach past the display on any side; its cells are laid out as
// asked and drawn where they show.
TEST_F(Text_Geometry, CellsLargerThanTheDisplayAreDrawnWhereTheyShow) {
    // The colours as value_at reads them from the frame.
    constexpr uint16_t RED = 0x1F00, GREEN = 0xE007, BLUE = 0x00F8, UNTOUCHED = 0x7777;
    auto m = make_matrix(1, 1, 0, 0);
    // (2400 - 2) / 2 = 1199 and (500 - 1) / 2 = 249; the second column starts at -300 + 1201 = 901
    // and the second row at -100 + 250 = 150.
    ASSERT_TRUE(m->set_dims(2, 2, 0, 0, -300, -100, 2400, 500, 2, 1, false));
    expect_grid(*m, {2, 2, 1199, 249, -300, -100, 2400, 500, {-300, 901}, {-100, 150}, {249, 249}}, "2 x 2");
    const float colours[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        Text_Cell& cell = *m->get_cell(i % 2, i / 2);
        if (i < 3) std::copy(colours[i], colours[i] + 4, cell.bg);  // the last one stays black
        cell.dirty = true;
    }
    uint8_t* buf = frame();
    std::fill(buf, buf + Push2_Frame::BLOCK_BYTES, 0x77);
    // All four cells are drawn, even though each one reaches past the display.
    EXPECT_EQ(m->refresh(false, true, "test"), 4);
    struct Case {
        int x, y;
        // The first cell ends at x 898 and y 148; x 899, x 900 and y 149 are gaps, and the fourth
        // cell stays black, 0.
        uint16_t want;
    } cases[] = {
        {0, 0, RED},        {898, 148, RED},     {899, 10, UNTOUCHED}, {900, 10, UNTOUCHED},
        {901, 0, GREEN},    {959, 148, GREEN},   {10, 149, UNTOUCHED}, {0, 150, BLUE},
        {898, 159, BLUE},   {901, 159, 0},
    };
    for (const Case& k : cases) EXPECT_EQ(value_at(k.x, k.y), k.want) << k.x << "," << k.y;
    // Cells past the display's edges log no error.
    EXPECT_TRUE(out.at("err").empty());
}

TEST_F(Text_Geometry, AChangedGridClearsItsAreaOfTheDisplay) {
    auto m = make_matrix(2, 1, 0, 0);
    m->set_dims(2, 1, 0, 0, 100, 10, 200, 50, 2, 1, false);
    uint8_t* buf = frame();
    std::fill(buf, buf + Push2_Frame::BLOCK_BYTES, 0x77);
    // Going from 2 to 4 columns clears the grid's area, x 100 to 299 and y 10 to 59, to 0, and
    // leaves the pixels just outside it untouched.
    EXPECT_TRUE(m->set_dims(4, 1, 0, 0, 100, 10, 200, 50, 2, 1, false));
    EXPECT_EQ(value_at(100, 10), 0);
    EXPECT_EQ(value_at(299, 59), 0);
    EXPECT_EQ(value_at(99, 10), 0x7777);
    EXPECT_EQ(value_at(300, 10), 0x7777);
    EXPECT_EQ(value_at(100, 60), 0x7777);
}

TEST_F(Text_Geometry, AdjustingOneAxisDerivesThatCellSize) {
    auto m = make_matrix(4, 2, 0, 0);
    // The count is already 4, so nothing changes; 8 columns derive the width 118, and 4 rows
    // derive the height (160 - 3) / 4 = 39.
    EXPECT_FALSE(m->adjust_x_dims(4));
    EXPECT_TRUE(m->adjust_x_dims(8));
    EXPECT_EQ(m->cells_x, 8);
    EXPECT_EQ(m->cell_w, 118);
    EXPECT_TRUE(m->adjust_y_dims(4));
    EXPECT_EQ(m->cells_y, 4);
    EXPECT_EQ(m->cell_h, (160 - 3) / 4);
}

TEST_F(Text_Geometry, GetCellRefusesPositionsOutsideTheGrid) {
    Text_Matrix& m = main_matrix();
    // Columns run from 0 to 7 and rows from 0 to 5; anything beyond them, or negative, gives null.
    EXPECT_NE(m.get_cell(7, 5), nullptr);
    EXPECT_EQ(m.get_cell(8, 0), nullptr);
    EXPECT_EQ(m.get_cell(0, 6), nullptr);
    EXPECT_EQ(m.get_cell(-1, 0), nullptr);
}

TEST_F(Text_Geometry, NamesCarryObjectInstanceAndIdAndLongNamesKeepDistinctKeys) {
    EXPECT_EQ(main_matrix().name, "Test_i1_0_0_0");
    EXPECT_EQ(instance().get_p1_matrix()->name, "Push1_i1_0_0_0");
    const std::string long_name(80, 'n');
    Text_Matrix a(&instance(), long_name, false, 1, 1, 1, 0, 0, 2, 1);
    Text_Matrix b(&instance(), long_name, false, 1, 1, 2, 0, 0, 2, 1);
    // A long name is cut to 63 characters, so the two names match; the matrix_sym values still
    // differ by id, and neither one logs a registration error.
    EXPECT_EQ(a.name.size(), 63u);
    EXPECT_EQ(a.name, b.name);
    EXPECT_NE(a.matrix_sym, b.matrix_sym);
    EXPECT_EQ(out.count("err", "Cannot register"), 0);
}
