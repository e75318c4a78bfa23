// The diagnostic dump: one line for the matrix, one per row, one for the groups.
#include <vector>

#include "Text_Test_Fixture.h"

class Text_Dump : public Text_Test {};

TEST_F(Text_Dump, ATextMatrixWithItsCellsInTheLongFormAndItsGroups) {
    // A 2 x 1 grid over the 960 x 160 area with a gap of 2: each cell is (960 - 2) / 2 = 479 wide,
    // so the second cell starts at pixel 481, as its pos shows.
    auto m = make_matrix(2, 1, 0, 0);
    Text_Cell& first = *m->get_cell(0, 0);
    first.text = "L";
    first.dirty = true;
    first.v = 40;
    // The background prints as four components with two decimals, joined by dots; the alpha left
    // untouched prints as 1.00.
    first.bg[0] = 0.5f;
    // The highlight prints as the value and then the show flag in brackets: 2(1) here, and -1(0)
    // for the column that was never set.
    m->highlight_row = 2;
    m->show_highlight_row = true;
    m->group_count = 2;
    m->group_start[0] = 0, m->group_end[0] = 4;
    m->group_start[1] = 4, m->group_end[1] = 8;
    // Drops whatever was logged before, so the info lines hold the dump alone.
    out.clear();
    m->dump();
    EXPECT_EQ(out.at("info"),
              (std::vector<std::string>{
                  "Matrix 1: M_0_0_1: show:1: 2x1, w: 479, h: 160, P1: 0, x_offs: 0, y_offs: 0, sep_x: 2, sep_y: 1, "
                  "total_w: 960, total_h: 160, num_dirty: 1, opaque: 1, highlight_col: -1(0), highlight_row: 2(1)",
                  "Row: 0 text: L, pos: 0x0(0x0), d: 1, v: 40, bg: 0.50.0.00.0.00.1.00, "
                  "text: , pos: 1x0(481x0), d: 0, v: 100, bg: 0.00.0.00.0.00.1.00, ",
                  "Groups: 2: Group 0: 0->4Group 1: 4->8",
              }));
}

TEST_F(Text_Dump, APush1MatrixInTheShortFormWithoutTheHighlightPart) {
    out.clear();
    instance().get_p1_matrix()->dump();
    const std::vector<std::string> lines = out.at("info");
    // One header, one line for each of the 4 rows, one for the groups.
    ASSERT_EQ(lines.size(), 6u);
    // The short form stops at num_dirty; all 8 x 4 = 32 cells are dirty.
    EXPECT_EQ(lines[0],
              "Matrix 0: Push1_i1_0_0_0: show:1: 8x4, w: 231, h: 39, P1: 1, x_offs: 0, y_offs: 0, sep_x: 2, sep_y: 1, "
              "total_w: 960, total_h: 160, num_dirty: 32");
    // Push 1 rows show the size as s: instead of v and bg; x steps by the pitch 233, the width 231
    // plus the gap 2.
    EXPECT_EQ(lines[2],
              "Row: 1 text: , pos: 0x40, d: 1, s:20, text: , pos: 233x40, d: 1, s:20, text: , pos: 466x40, d: 1, "
              "s:20, text: , pos: 699x40, d: 1, s:20, text: , pos: 932x40, d: 1, s:20, text: , pos: 1165x40, d: 1, "
              "s:20, text: , pos: 1398x40, d: 1, s:20, text: , pos: 1631x40, d: 1, s:20, ");
    EXPECT_EQ(lines[5], "Groups: 0");
}
