// Moving cell contents by whole cells inside the fixed margins; pictures
// travel with their content.
#include <climits>
#include <vector>

#include "Text_Test_Fixture.h"

namespace {

std::vector<std::string> texts(Text_Matrix& m) {
    std::vector<std::string> v;
    for (int r = 0; r < m.cells_y; ++r)
        for (int c = 0; c < m.cells_x; ++c) v.push_back(m.get_cell(c, r)->text);
    return v;
}

std::vector<const Pixel_Cache*> pictures(Text_Matrix& m) {
    std::vector<const Pixel_Cache*> v;
    for (int r = 0; r < m.cells_y; ++r)
        for (int c = 0; c < m.cells_x; ++c) v.push_back(m.get_cell(c, r)->render_buf.get());
    return v;
}

}  // namespace

class Text_Move : public Text_Test {
protected:
    // A column of four (1 x 4) or a row of four (4 x 1) cells A B C D, drawn.
    std::unique_ptr<Text_Matrix> abcd(bool column) {
        auto m = make_matrix(column ? 1 : 4, column ? 4 : 1, 0, 0);
        const char* names[] = {"A", "B", "C", "D"};
        for (int i = 0; i < 4; ++i) set_text(*m, column ? 0 : i, column ? i : 0, names[i]);
        m->refresh(false, false, "test");
        return m;
    }
};

TEST_F(Text_Move, ExamplesOfTheMargins) {
    struct Case {
        const char* what;
        bool column;
        int left, top, right, bottom, x, y;
        std::vector<std::string> want;
        std::vector<int> picture_from;  // index of the cell whose picture each cell holds, -1 none
    } cases[] = {
        {"up", true, 0, 0, 0, 0, 0, -1, {"B", "C", "D", ""}, {1, 2, 3, -1}},
        {"down under a fixed top", true, 0, 1, 0, 0, 0, 1, {"A", "", "B", "C"}, {0, -1, 1, 2}},
        {"left onto a fixed right", false, 0, 0, 1, 0, -1, 0, {"B", "C", "D", "D"}, {1, 2, 3, -1}},
        {"up past a fixed bottom", true, 0, 0, 0, 1, 0, -1, {"B", "C", "D", ""}, {1, 2, 3, -1}},
        {"right", false, 0, 0, 0, 0, 1, 0, {"", "A", "B", "C"}, {-1, 0, 1, 2}},
        {"right inside a fixed left", false, 1, 0, 0, 0, 2, 0, {"A", "", "", "B"}, {0, -1, -1, 1}},
        {"further than the grid", true, 0, 0, 0, 0, 0, 9, {"", "", "", ""}, {-1, -1, -1, -1}},
        {"far left", false, 0, 0, 0, 0, INT_MIN, 0, {"", "", "", ""}, {-1, -1, -1, -1}},
        {"far down", true, 0, 0, 0, 0, 0, INT_MAX, {"", "", "", ""}, {-1, -1, -1, -1}},
        {"margins past the grid", true, 7, 9, -3, 0, 0, -1, {"A", "B", "C", "D"}, {0, 1, 2, 3}},
        {"negative margins", false, -2, -5, -1, 0, -1, 0, {"B", "C", "D", ""}, {1, 2, 3, -1}},
    };
    for (const Case& k : cases) {
        auto m = abcd(k.column);
        const std::vector<const Pixel_Cache*> before = pictures(*m);
        m->fixed_left = k.left, m->fixed_top = k.top, m->fixed_right = k.right, m->fixed_bottom = k.bottom;
        m->move(k.x, k.y);
        EXPECT_EQ(texts(*m), k.want) << k.what;
        const std::vector<const Pixel_Cache*> after = pictures(*m);
        for (size_t i = 0; i < after.size(); ++i) {
            const Pixel_Cache* want = k.picture_from[i] < 0 ? nullptr : before[size_t(k.picture_from[i])];
            EXPECT_EQ(after[i], want) << k.what << ": cell " << i;
        }
    }
}

TEST_F(Text_Move, DirtyFlagsStayAndEachStepIsLogged) {
    auto m = abcd(true);
    m->get_cell(0, 1)->dirty = true;
    out.clear();
    m->move(0, -1);
    EXPECT_FALSE(m->get_cell(0, 0)->dirty);
    EXPECT_TRUE(m->get_cell(0, 1)->dirty);
    EXPECT_EQ(out.count("trace", "Moving cell: 1->0, dirty: 1"), 1);
    EXPECT_EQ(out.count("trace", "clear: 3"), 1);
    EXPECT_EQ(out.count("debug", "Move: fixed_left: 0, fixed_top: 0, fixed_right: 0, fixed_bottom: 0, x: 0, y: -1"), 1);
}

// Rows 0-3 of the main grid are 26 pixels tall, rows 4-5 are 25: moving
// pictures between them must neither read nor write past a picture, and
// the next drawing gives each cell a picture of its own size.
TEST_F(Text_Move, PicturesMovedBetweenRowsOfDifferentHeights) {
    engine->features.has_view = true;
    Text_Matrix& m = main_matrix();
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c) set_text(m, c, r, std::string(size_t(c + 1), char('a' + r)));
    m.refresh(false, false, "fill");
    for (int dy : {-2, 2, -4, 4}) {
        m.move(0, dy);
        for (int r = 0; r < 6; ++r) {
            for (int c = 0; c < 8; ++c) {
                Text_Cell& cell = *m.get_cell(c, r);
                cell.v = 40 + c;
                m.render(cell);
                cell.range_start = 10, cell.range_end = 90;
                m.render(cell);
                cell.range_start = cell.range_end = -1;
                cell.dirty = true;
            }
        }
        m.refresh(false, false, "redraw");
        for (int r = 0; r < 6; ++r) {
            const Text_Cell& cell = *m.get_cell(0, r);
            if (!cell.text.empty()) {
                ASSERT_TRUE(cell.render_buf->has_size(cell.w, cell.h)) << "row " << r;
                ASSERT_TRUE(cell.overlay_buf->has_size(cell.w, cell.h)) << "row " << r;
            }
        }
    }
}
