// Each known app name gets its screen layout and feature flags; any other
// name gets matrix mode and no flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fake_App.h"
#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Instance.h"
#include "notes/Note_Matrix.h"
#include "Recording_Output.h"
#include "text/Text_Matrix.h"

namespace {

// Expected geometry of one matrix slot: its cell counts, the pixel offset of its top-left corner
// and its total width and height in pixels.
struct Grid {
    int slot, cells_x, cells_y, x_offs, y_offs, total_w, total_h;
};

// Everything the engine should derive from one app name; current_slot is compared with the
// instance's current_matrix, and only the slots listed in grids are checked.
struct Layout_Case {
    std::string name;
    Lumadeck::Mode mode;
    int current_slot;
    std::vector<Grid> grids;
    std::vector<bool> flags;  // bg, view, size, align, groups, dims, capture
    int header_col;           // -1: no header
    std::string header;
};

// The order matches the comment on Layout_Case::flags, so one vector comparison covers all seven
// flags and prints both whole vectors on a mismatch.
std::vector<bool> flags_of(const Lumadeck::Features& f) {
    return {f.has_bg, f.has_view, f.has_size, f.has_align, f.has_groups, f.has_dims, f.has_capture};
}

class Layouts : public ::testing::TestWithParam<Layout_Case> {};

TEST_P(Layouts, NameChoosesModeGridsFlagsAndHeader) {
    const Layout_Case& c = GetParam();
    Fake_Master master;
    Recording_Output out;
    // The version is longer than a header cell holds, so each expected header is cut to 15
    // characters.
    Lumadeck engine(&master, &out, c.name, "1.2.3-long-version", 0);
    Lumadeck_Instance* inst = engine.get_instance(0);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->mode(), c.mode);
    EXPECT_EQ(inst->current_matrix, c.current_slot);
    EXPECT_EQ(flags_of(engine.features), c.flags);
    for (const Grid& g : c.grids) {
        Text_Matrix* m = inst->get_matrix(g.slot);
        ASSERT_NE(m, nullptr) << "slot " << g.slot;
        EXPECT_EQ(m->cells_x, g.cells_x) << g.slot;
        EXPECT_EQ(m->cells_y, g.cells_y) << g.slot;
        EXPECT_EQ(m->x_offs, g.x_offs) << g.slot;
        EXPECT_EQ(m->y_offs, g.y_offs) << g.slot;
        EXPECT_EQ(m->total_w, g.total_w) << g.slot;
        EXPECT_EQ(m->total_h, g.total_h) << g.slot;
    }
    // A header_col of -1 skips the header check; otherwise the cell at that column in row 0 of
    // slot 0 must hold the header text at size 12.
    if (c.header_col >= 0) {
        Text_Cell* h = inst->get_matrix(0)->get_cell(c.header_col, 0);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->text, c.header);
        EXPECT_EQ(h->size, 12);
    }
}

// One-letter names keep each flag vector short enough to line up with the order given in
// Layout_Case.
const bool Y = true, N = false;

INSTANTIATE_TEST_SUITE_P(
    ByName, Layouts,
    ::testing::Values(
        // "Session+ " leaves 6 characters of the version, "Sequence+" 6, "Notes+" 9.
        Layout_Case{"Session", Lumadeck::Mode::Text, 0, {{0, 8, 10, 0, 0, 960, 160}}, {Y, Y, Y, Y, Y, N, N}, 7,
                    "Session+ 1.2.3-"},
        Layout_Case{"Sequence", Lumadeck::Mode::Text, 2,
                    {{0, 8, 1, 120, 0, 840, 20}, {1, 16, 8, 120, 20, 840, 140}, {2, 1, 8, 0, 20, 115, 140}},
                    {Y, N, Y, N, N, Y, N}, 7, "Sequence+1.2.3-"},
        Layout_Case{"Notes", Lumadeck::Mode::Text, 1, {{0, 3, 1, 0, 0, 960, 30}, {1, 1, 1, 0, 30, 960, 130}},
                    {Y, N, N, N, N, N, N}, 2, "Notes+1.2.3-lon"},
        Layout_Case{"Capture", Lumadeck::Mode::Matrix, 0, {}, {N, N, N, N, N, N, Y}, -1, ""},
        Layout_Case{"session", Lumadeck::Mode::Matrix, 0, {}, {N, N, N, N, N, N, N}, -1, ""},
        Layout_Case{"Unknown", Lumadeck::Mode::Matrix, 0, {}, {N, N, N, N, N, N, N}, -1, ""}),
    [](const ::testing::TestParamInfo<Layout_Case>& info) { return info.param.name + std::to_string(info.index); });

TEST(LayoutCells, SessionFontsSizesAndBarCells) {
    Fake_Master master;
    Recording_Output out;
    Lumadeck session(&master, &out, "Session", "1.0", 0);
    Text_Matrix* m = session.get_instance(0)->get_matrix(0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->get_cell(0, 0)->size, 15);
    EXPECT_EQ(m->get_cell(3, 1)->font, "Avenir Next Demi Bold");
    EXPECT_EQ(m->get_cell(3, 1)->face, "italic");
    EXPECT_EQ(m->get_cell(3, 2)->font, "Courier New");
    // With the short version "1.0", the whole header fits in its cell.
    EXPECT_EQ(m->get_cell(7, 0)->text, "Session+ 1.0");

    Lumadeck notes(&master, &out, "Notes", "1.0", 0);
    Text_Matrix* body = notes.get_instance(0)->get_matrix(1);
    ASSERT_NE(body, nullptr);
    const Text_Cell* cell = body->get_cell(0, 0);
    // Cells of the Notes body erase before they draw.
    EXPECT_TRUE(cell->use_erase);
    EXPECT_EQ(cell->size, 15);
    EXPECT_EQ(cell->font, "Avenir Next Demi Bold");
    // The three header cells are equally wide.
    Text_Matrix* head = notes.get_instance(0)->get_matrix(0);
    EXPECT_EQ(head->get_cell(0, 0)->w, head->get_cell(2, 0)->w);
    // Two gaps of 2 pixels leave 956 pixels, and integer division gives 318 per cell.
    EXPECT_EQ(head->get_cell(0, 0)->w, (960 - 2 * 2) / 3);
}

// The step grid in slot 1 must be a Note_Matrix; the column in slot 2 must not be.
TEST(LayoutCells, SequenceStepGridIsANoteMatrixWithItsLaneColumn) {
    Fake_Master master;
    Recording_Output out;
    Lumadeck sequence(&master, &out, "Sequence", "1.0", 0);
    Lumadeck_Instance* inst = sequence.get_instance(0);
    auto* steps = dynamic_cast<Note_Matrix*>(inst->get_matrix(1));
    ASSERT_NE(steps, nullptr);
    EXPECT_EQ(steps->steps_in_view, 16);
    EXPECT_EQ(steps->id, 1);
    // The first and last cells stand for the whole 16 x 8 grid.
    for (const auto& [col, row] : {std::pair{0, 0}, std::pair{15, 7}}) {
        const Text_Cell* cell = steps->get_cell(col, row);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->font, "Avenir Next Demi Bold");
        EXPECT_EQ(cell->size, 15);
        EXPECT_TRUE(cell->use_erase);
        EXPECT_EQ(std::vector<float>(cell->erase, cell->erase + 4), (std::vector<float>{0.1f, 0.1f, 0.1f, 1.0f}));
    }
    // 840 pixels over 16 steps with 15 gaps of 2: cells of 50, one every 52 pixels.
    EXPECT_EQ(steps->get_cell(1, 0)->x, 120 + 52);
    EXPECT_EQ(steps->get_cell(0, 0)->w, 50);
    // Slot 2 is the lane-name column: a plain text matrix, the current one.
    Text_Matrix* lanes = inst->get_matrix(2);
    ASSERT_NE(lanes, nullptr);
    EXPECT_EQ(dynamic_cast<Note_Matrix*>(lanes), nullptr);
    // The grid's lane column is the slot 2 matrix, and the instance's own-mode lookup returns that
    // same matrix, in line with current_slot 2.
    EXPECT_EQ(steps->lane_column(), lanes);
    EXPECT_EQ(lanes->get_cell(0, 7)->size, 14);
    EXPECT_EQ(inst->get_text_matrix(Lumadeck_Instance::OWN_MODE), lanes);
    // Building the layout must record no error line.
    EXPECT_EQ(out.count("err", ""), 0);
}

}  // namespace
