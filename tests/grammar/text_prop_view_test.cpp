// Bar values through "view" and "rview": entries taken from the last, the
// last naming of a cell wins, invalid cells are reported, and bars are
// rendered at once unless the engine refreshes on its timer.
#include <algorithm>
#include <memory>

#include "Push2_Frame.h"

#include "Prop_Test.h"

// Tests the bar-value keywords view and rview on a text matrix with has_view on. The entries of
// one message are processed from the last back, and any cell already set by a later entry is
// skipped, whether it was named singly or through a whole row. Invalid cells are reported entry by
// entry, while the valid entries of the same message still apply. Without on_timer the bar is
// painted into the frame at once; with it the cell is only marked. make_matrix builds extra grids
// to reach wide and tall layouts.
class Prop_View : public Prop_Test {
protected:
    void SetUp() override {
        Prop_Test::SetUp();
        engine->features.has_view = true;
        draw_all();
        out.clear();
    }
    // Reads the bar value of one cell on the main matrix.
    int v(int col, int row) { return cell(col, row).v; }
};

TEST_F(Prop_View, WhenOneMessageNamesACellTwiceItsLastNamingWins) {
    EXPECT_TRUE(prop("text view 0 0 50 0 0 80"));
    EXPECT_EQ(v(0, 0), 80);
    EXPECT_EQ(out.count("trace", "Entries: 2"), 1);
    // Entry 1 (v 80) is processed first. Entry 0 then finds cell 0,0 already updated and is
    // skipped, so 80 remains.
    EXPECT_EQ(out.count("trace", "processing: 1, x: 0, y: 0, index: 0, v: 80"), 1);
    EXPECT_EQ(out.count("trace", "processing: 0, x: 0, y: 0, index: 0, v: 50"), 1);
    EXPECT_EQ(out.count("trace", "Skipping 0 as already updated in this command"), 1);
}

TEST_F(Prop_View, ACellNamedByARowEntryAndByItsOwnEntryTakesTheLater) {
    // The row entry comes later, so all eight columns of row 2 get 80, column 3 included. The next
    // message reverses the order, so only cell 3,3 takes 50.
    prop("text view 3 2 50 -1 2 80");
    for (int c = 0; c < 8; ++c) EXPECT_EQ(v(c, 2), 80) << c;
    prop("text view -1 3 80 3 3 50");
    EXPECT_EQ(v(3, 3), 50);
    EXPECT_EQ(v(2, 3), 80);
    EXPECT_EQ(v(4, 3), 80);
    EXPECT_EQ(v(3, 1), 100) << "other rows untouched";
}

TEST_F(Prop_View, CellsThatShareAPackedIndexAreStillTwoCells) {
    // On a grid 64 wide, row 1 with x = -1 and cell (63, 0) once shared one
    // entry of the table that keeps what a message set.
    std::unique_ptr<Text_Matrix> wide = make_matrix(64, 2, 0, 0);
    // Both cells must receive their own value and no entry may be skipped.
    EXPECT_TRUE(wide->prop(body("text view 63 0 40 -1 1 70"), false));
    EXPECT_EQ(wide->get_cell(63, 0)->v, 40);
    EXPECT_EQ(wide->get_cell(0, 1)->v, 70);
    EXPECT_EQ(out.count("trace", "Skipping"), 0);
}

TEST_F(Prop_View, RowsBeyondThePackedTableAreReachable) {
    std::unique_ptr<Text_Matrix> tall = make_matrix(2, 40, 0, 0);
    tall->prop(body("text view 1 35 30"), false);
    EXPECT_EQ(tall->get_cell(1, 35)->v, 30);
}

TEST_F(Prop_View, InvalidCellsAreReportedAndSkipped) {
    struct Case {
        const char* body;
        const char* error;
    } cases[] = {
        {"text view 0 6 50", "view: Invalid cell: 0x6"},
        {"text view 8 0 50", "view: Invalid cell: 8x0"},
        {"text view -2 0 50", "view: Invalid cell: -2x0"},
        {"text rview 0 -3 50 0 100", "range_view: Invalid cell: 0x-3"},
    };
    for (const Case& k : cases) {
        out.clear();
        EXPECT_FALSE(prop(k.body)) << k.body;
        EXPECT_EQ(out.at("err"), std::vector<std::string>{k.error}) << k.body;
    }
    // One entry is invalid and one is valid; only cell 1,1 may change.
    prop("text view 0 9 20 1 1 20");
    EXPECT_EQ(v(1, 1), 20) << "the valid entry of a message still applies";
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c)
            if (c != 1 || r != 1) {
                EXPECT_EQ(v(c, r), 100) << c << "," << r;
            }
}

TEST_F(Prop_View, WithoutTheTimerTheBarIsRenderedAtOnce) {
    uint8_t* buf = frame();
    // The frame is filled with 0x77 so that any painted 16-bit pixel differs from 0x7777.
    std::fill(buf, buf + Push2_Frame::BLOCK_BYTES, 0x77);
    EXPECT_TRUE(prop("text view 1 1 30"));
    EXPECT_EQ(out.count("trace", "refresh: name"), 0) << "no refresh: the bar shows already";
    // The probes sit inside cell 1,1 (which starts at x 120, y 27), one pixel to its left and one
    // pixel above it.
    EXPECT_NE(value_at(120 + 100, 27 + 5), 0x7777) << "the unfilled part was painted";
    EXPECT_EQ(value_at(119, 27 + 5), 0x7777) << "in cell 1, 1 only";
    EXPECT_EQ(value_at(120 + 100, 26), 0x7777) << "in cell 1, 1 only";
    EXPECT_FALSE(cell(1, 1).dirty);
}

TEST_F(Prop_View, OnTheTimerTheCellIsOnlyMarked) {
    engine->on_timer = true;
    const std::vector<uint16_t> before = region(0, 0, Push2_Frame::WIDTH, Push2_Frame::HEIGHT);
    EXPECT_FALSE(prop("text view 1 1 30"));
    EXPECT_TRUE(cell(1, 1).dirty);
    EXPECT_TRUE(cell(1, 1).value_changed);
    EXPECT_TRUE(region(0, 0, Push2_Frame::WIDTH, Push2_Frame::HEIGHT) == before) << "nothing drawn";
}

TEST_F(Prop_View, OnlyTheValueDecidesWhetherABarIsRendered) {
    prop("text rview 1 1 30 0 50");
    const std::vector<uint16_t> before = region(0, 0, Push2_Frame::WIDTH, Push2_Frame::HEIGHT);
    // Only the range changes, so prop reports a change, yet value_changed stays false and no pixel
    // of the frame is repainted.
    EXPECT_TRUE(prop("text rview 1 1 30 20 80")) << "an applied entry counts as a change";
    EXPECT_EQ(cell(1, 1).range_start, 20);
    EXPECT_EQ(cell(1, 1).range_end, 80);
    EXPECT_FALSE(cell(1, 1).value_changed);
    EXPECT_TRUE(region(0, 0, Push2_Frame::WIDTH, Push2_Frame::HEIGHT) == before) << "no bar rendered";
}

TEST_F(Prop_View, WholeRowsAndColumnsLogAnUnnamedCaller) {
    // A whole-row entry appears in the trace with "(Unknown caller)" and covers columns 0 to 8
    // (exclusive) of row 2.
    prop("text view -1 2 10");
    EXPECT_EQ(out.count("trace", "Text_Matrix::update: (Unknown caller) 0x2->8x3, show: 1"), 1);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(v(c, 2), 10);
}
