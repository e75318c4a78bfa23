// The view of a note matrix: the step window and its outlet messages, lane
// ranges, fold, labels, highlights, tiles, the play cursor and the dump.
#include <cmath>
#include <string>
#include <vector>

#include "Note_Test.h"

namespace {

using Strings = std::vector<std::string>;

// Red, green and blue within half a percent.
::testing::AssertionResult rgb_near(const float* c, std::vector<float> expected) {
    // Only red, green and blue are compared, and alpha is ignored. Each channel may differ by
    // 0.005 on the 0..1 scale. A failure prints both triples.
    for (int i = 0; i < 3; ++i)
        if (std::fabs(c[i] - expected[i]) > 0.005f)
            return ::testing::AssertionFailure()
                   << "(" << c[0] << ", " << c[1] << ", " << c[2] << ") instead of (" << expected[0] << ", "
                   << expected[1] << ", " << expected[2] << ")";
    return ::testing::AssertionSuccess();
}

// body is the text after "mnote 3". start and end are the expected window with end exclusive, so
// "steps 0 15" gives 0..16. sent is the exact list of outlet note messages.
struct Steps_Case {
    const char* body;
    int start, end, count;
    Strings sent;
};

// A fresh note matrix has no page size: the first window is taken as given;
// then start and end page by the window, -1 keeps the start or the count.
TEST_F(Note_Test, StepsPageTheWindowAndAnnounceIt) {
    // Slot 3 is given a new note matrix here, which the cast checks. Its steps_in_view of 0 means
    // the first steps property sets the window as given.
    auto* fresh = dynamic_cast<Note_Matrix*>(instance().create_text_matrix(instance().name, 3, true));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->steps_in_view, 0);
    // The expected rows move the start down to a multiple of the current count. 20 becomes 16 with
    // a count of 16, giving 16..32 and "16 31". 40 becomes 32 with a count of 32, giving 32..64. A
    // request that changes nothing sends no message.
    const std::vector<Steps_Case> cases = {
        {"steps 0 15", 0, 16, 16, {"note count 0", "note steps_in_view 0 15"}},
        {"steps 20 99", 16, 32, 16, {"note count 0", "note steps_in_view 16 31"}},
        {"steps 16 -1", 16, 32, 16, {}},  // unchanged: nothing redrawn or sent
        {"steps -1 32", 16, 48, 32, {"note count 0", "note steps_in_view 16 47"}},
        {"steps 40 47", 32, 64, 32, {"note count 0", "note steps_in_view 32 63"}},
    };
    // The output is cleared before each case so that sent is compared with that call's messages
    // alone. cells_x must follow the step count.
    for (const Steps_Case& c : cases) {
        out.clear();
        fresh->prop(words(std::string("mnote 3 ") + c.body), true);
        EXPECT_EQ(fresh->step_start, c.start) << c.body;
        EXPECT_EQ(fresh->step_end, c.end) << c.body;
        EXPECT_EQ(fresh->steps_in_view, c.count) << c.body;
        EXPECT_EQ(fresh->cells_x, c.count) << c.body;
        EXPECT_EQ(out.notes(), c.sent) << c.body;
    }
}

// Pitch 50 lies above the default lanes 36..43, so only two notes are drawn and counted.
TEST_F(Note_Test, EveryRedrawReportsTheNotesDrawn) {
    show();
    notes({{36, 0.0f, 0.25f, 100, false}, {37, 0.25f, 0.25f, 100, false}, {50, 0.5f, 0.25f, 100, false}});
    grid().redraw(false, true);
    EXPECT_EQ(out.notes(), Strings{"note count 2"});
}

// size is the label font size, which shrinks as rows are added: 12 for 8 rows, 10 for 12 and 8 for
// 16.
struct Lanes_Case {
    const char* body;
    int low, high, rows;
    std::string top, bottom;  // labels of rows 0 and rows - 1
    int size;
};

// Traces: "notes -1 12" keeps the low pitch 36 and sets 12 lanes, so high is 47. "notes 60 -1"
// keeps 16 lanes, giving 60..75. The low pitch maps to the bottom row, the high one to row 0, and
// one past the high one to -1.
TEST_F(Note_Test, NotesSetTheLanesAndTheirLabels) {
    const std::vector<Lanes_Case> cases = {
        {"notes 36 43", 36, 43, 8, "G 1", "C 1", 12},
        {"notes -1 12", 36, 47, 12, "B 1", "C 1", 10},  // keeps the lowest pitch, 12 lanes
        {"notes 36 51", 36, 51, 16, "Ef 2", "C 1", 8},
        {"notes 60 -1", 60, 75, 16, "Ef 4", "C 3", 8},  // keeps the lane count
    };
    prop("steps 0 15");
    for (const Lanes_Case& c : cases) {
        prop(c.body);
        EXPECT_EQ(grid().note_low, c.low) << c.body;
        EXPECT_EQ(grid().note_high, c.high) << c.body;
        EXPECT_EQ(grid().cells_y, c.rows) << c.body;
        EXPECT_EQ(grid().lane_of(c.low), c.rows - 1) << c.body;
        EXPECT_EQ(grid().lane_of(c.high), 0) << c.body;
        EXPECT_EQ(grid().lane_of(c.high + 1), -1) << c.body;
        ASSERT_EQ(lanes().cells_y, c.rows) << c.body;
        EXPECT_EQ(lanes().get_cell(0, 0)->text, c.top) << c.body;
        EXPECT_EQ(lanes().get_cell(0, c.rows - 1)->text, c.bottom) << c.body;
        EXPECT_EQ(lanes().get_cell(0, 0)->size, c.size) << c.body;
    }
    // Repeating the current range 60..75 must redraw nothing, so no note message is sent.
    out.clear();
    prop("notes 60 75");
    EXPECT_TRUE(out.notes().empty()) << "unchanged lanes are not redrawn";
}

// Sharps are written "#", but 63 and 70 read "Ef" and "Bf". Pitch 60 is octave 3, so pitch 0 falls
// in octave -2.
TEST(Note_Names, PitchClassAndOctave) {
    const std::vector<std::pair<int, std::string>> names = {
        {60, "C 3"}, {61, "C# 3"}, {0, "C -2"}, {127, "G 8"}, {63, "Ef 3"}, {70, "Bf 3"}, {11, "B -2"}};
    for (const auto& [pitch, name] : names) EXPECT_EQ(Note_Matrix::get_note_name(pitch), name) << pitch;
}

// Three pitches give the minimum of 4 rows, with the top row left empty. The label shade depends
// on the row: 36 gets the full note colour, 60 above it a paler 0.314 mix, and 24 below a darker
// 0.833. note_colour 1 turns the same shading green. fold 0 returns to lanes 36..43, where 24 has
// no lane.
TEST_F(Note_Test, FoldShowsThePresentPitchesWithShadedLabels) {
    show();
    notes({{60, 0.0f, 0.25f, 100, false}, {36, 0.25f, 0.25f, 100, false}, {24, 0.5f, 0.25f, 100, false}});
    prop("fold 1");
    EXPECT_TRUE(grid().m_fold);
    EXPECT_EQ(grid().cells_y, 4);  // the minimum
    EXPECT_EQ(grid().lane_of(60), 1);
    EXPECT_EQ(grid().lane_of(36), 2);
    EXPECT_EQ(grid().lane_of(24), 3);
    EXPECT_EQ(lanes().get_cell(0, 0)->text, "");
    EXPECT_EQ(lanes().get_cell(0, 1)->text, "C 3");
    EXPECT_EQ(grid().lane_note_count(3), 1);
    // Darker towards the bass, paler towards the treble, in the note colour.
    EXPECT_TRUE(rgb_near(lanes().get_cell(0, 1)->bg, {1.0f, 0.314f, 0.314f}));
    EXPECT_TRUE(rgb_near(lanes().get_cell(0, 2)->bg, {1.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(rgb_near(lanes().get_cell(0, 3)->bg, {0.833f, 0.0f, 0.0f}));
    prop("note_colour 1");
    EXPECT_TRUE(rgb_near(lanes().get_cell(0, 1)->bg, {0.314f, 1.0f, 0.314f}));
    prop("fold 0");
    EXPECT_FALSE(grid().m_fold);
    EXPECT_EQ(grid().cells_y, 8);
    EXPECT_EQ(grid().lane_of(36), 7);
    EXPECT_EQ(grid().lane_of(24), -1);
}

// Twenty pitches 40..59 fill at most 16 rows: 40..55 take lanes 15 down to 0, and 56..59 get none.
// The labels shrink to size 8. "fold 1 2 6" yields 6 rows.
TEST_F(Note_Test, FoldGivesTheHighestPitchesNoLaneBeyondItsMaximum) {
    show();
    std::vector<Note> twenty;
    for (int p = 40; p < 60; ++p) twenty.push_back({p, 0.0f, 0.25f, 100, false});
    notes(twenty);
    prop("fold 1");
    EXPECT_EQ(grid().cells_y, 16);
    EXPECT_EQ(grid().lane_of(40), 15);
    EXPECT_EQ(grid().lane_of(55), 0);
    for (int p = 56; p < 60; ++p) EXPECT_EQ(grid().lane_of(p), -1) << p;
    EXPECT_EQ(lanes().get_cell(0, 0)->size, 8);
    prop("fold 1 2 6");
    EXPECT_EQ(grid().cells_y, 6);
}

// Without a minimum the fold shows exactly the present pitches; a fold to
// no lane at all keeps one empty row, with the label column beside it.
TEST_F(Note_Test, FoldWithoutAMinimumShowsExactlyThePresentPitches) {
    struct Case {
        const char* body;
        bool with_notes;
        int rows;
        int lane_of_24;
    };
    // With a minimum of 0, three pitches give 3 rows, and 24 takes the bottom row, 2. With no
    // pitch, one row remains. "fold 1 4 0" with notes also gives one row, and 24 has no lane.
    const std::vector<Case> cases = {
        {"fold 1 0 16", true, 3, 2},
        {"fold 1 0 16", false, 1, -1},
        {"fold 1 0 0", false, 1, -1},
        {"fold 1 4 0", true, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.body) + (c.with_notes ? " with notes" : " without notes"));
        // Each case restarts the fixture so that notes, fold and error output from the previous
        // case do not carry over.
        TearDown();
        SetUp();
        show();
        if (c.with_notes)
            notes({{60, 0.0f, 0.25f, 100, false}, {36, 0.25f, 0.25f, 100, false}, {24, 0.5f, 0.25f, 100, false}});
        prop(c.body);
        EXPECT_TRUE(grid().m_fold);
        EXPECT_EQ(grid().cells_y, c.rows);
        EXPECT_EQ(grid().lanes_in_view, c.rows);
        EXPECT_EQ(lanes().cells_y, c.rows);
        EXPECT_EQ(grid().lane_of(24), c.lane_of_24);
        if (c.lane_of_24 != -1) {
            EXPECT_EQ(lanes().get_cell(0, c.lane_of_24)->text, "C 0");
        }
        EXPECT_TRUE(out.at("err").empty());
    }
}

// Trace: highlighting 62 pages the lanes to 60..67, and 62 sits 67 - 62 = 5 rows from the top.
// With tiles on, that lane's grid cells turn 0.6 grey against 0.2 elsewhere, and its label gets a
// full-alpha overlay. 126 pages to 120..127, giving row 1.
TEST_F(Note_Test, HighlightNotePagesTheLanesToThePitch) {
    show();
    prop("tile 1");
    prop("highlight_note 62");
    EXPECT_EQ(grid().note_low, 60);
    EXPECT_EQ(grid().note_high, 67);
    EXPECT_EQ(grid().lane_of(62), 5);
    EXPECT_EQ(grid().m_highlight_row, 5);
    EXPECT_TRUE(rgb_near(grid().get_cell(0, 5)->bg, {0.6f, 0.6f, 0.6f}));
    EXPECT_TRUE(rgb_near(grid().get_cell(0, 4)->bg, {0.2f, 0.2f, 0.2f}));
    EXPECT_EQ(lanes().get_cell(0, 5)->overlay[3], 1.0f);
    EXPECT_EQ(lanes().get_cell(0, 4)->overlay[3], 0.0f);
    EXPECT_EQ(lanes().get_cell(0, 5)->text, "D 3");
    // The top page ends at 127.
    prop("highlight_note 126");
    EXPECT_EQ(grid().note_low, 120);
    EXPECT_EQ(grid().note_high, 127);
    EXPECT_EQ(grid().m_highlight_row, 1);
    prop("highlight_note -1");
    EXPECT_EQ(grid().m_highlight_row, -1);
    EXPECT_EQ(lanes().get_cell(0, 1)->overlay[3], 0.0f);
}

// The first page of four holds 30, 32, 34 and 36, which is why 38 has no lane. Highlighting 40
// moves to the next page, where 38 takes row 3 and 40 row 2, and 30 drops out.
TEST_F(Note_Test, FoldedHighlightPagesThroughThePresentPitches) {
    show();
    std::vector<Note> six;
    for (int p : {30, 32, 34, 36, 38, 40}) six.push_back({p, 0.0f, 0.25f, 100, false});
    notes(six);
    prop("fold 1 4 4");
    EXPECT_EQ(grid().lane_of(36), 0);
    EXPECT_EQ(grid().lane_of(38), -1);
    prop("highlight_note 40");  // the second page: 38 and 40
    EXPECT_EQ(grid().lane_of(38), 3);
    EXPECT_EQ(grid().lane_of(40), 2);
    EXPECT_EQ(grid().lane_of(30), -1);
    EXPECT_EQ(grid().m_highlight_row, 2);
}

struct Tile_Case {
    int col;
    std::vector<float> bg;
};

// Tiles: column 0 is 0.2 and column 4, a beat start, is 0.3. With the loop 4..8 shown, columns 4
// and 7 turn 0.5/0.4/0.5, column 0 before the loop 0.08 and column 12 after it 0.1. Paged to
// 16..31, column 4 is step 20, past the loop. tile 0 leaves black.
TEST_F(Note_Test, TilesShadeBeatsAndTheLoop) {
    show();
    prop("tile 1");
    for (const Tile_Case& t : {Tile_Case{0, {0.2f, 0.2f, 0.2f}}, Tile_Case{4, {0.3f, 0.3f, 0.3f}}})
        EXPECT_TRUE(rgb_near(grid().get_cell(t.col, 2)->bg, t.bg)) << t.col;
    prop("loop 4 8");
    prop("show_loop 1");
    for (const Tile_Case& t : {Tile_Case{0, {0.08f, 0.08f, 0.08f}}, Tile_Case{4, {0.5f, 0.4f, 0.5f}},
                               Tile_Case{7, {0.5f, 0.4f, 0.5f}}, Tile_Case{12, {0.1f, 0.1f, 0.1f}}})
        EXPECT_TRUE(rgb_near(grid().get_cell(t.col, 2)->bg, t.bg)) << t.col;
    // Paged on, the loop lies before the window.
    prop("steps 16 31");
    EXPECT_TRUE(rgb_near(grid().get_cell(4, 2)->bg, {0.1f, 0.1f, 0.1f}));
    prop("tile 0");
    EXPECT_TRUE(rgb_near(grid().get_cell(4, 2)->bg, {0.0f, 0.0f, 0.0f}));
}

// Names pair a pitch with a label. The invalid pitch -1 logs an error while the valid pairs still
// apply, and an unnamed pitch keeps its note name. Outside drum mode the label stays "C 1".
TEST_F(Note_Test, DrumNamesLabelTheirPitches) {
    show();
    prop("drum 1");
    prop("names 36 Kick 38 Snare -1 Bad");
    EXPECT_EQ(lanes().get_cell(0, 7)->text, "Kick");
    EXPECT_EQ(lanes().get_cell(0, 6)->text, "C# 1");
    EXPECT_EQ(lanes().get_cell(0, 5)->text, "Snare");
    EXPECT_EQ(out.count("err", "set_lane_names: Invalid note: -1"), 1);
    prop("drum 0");
    prop("names 36 Kick");
    EXPECT_EQ(lanes().get_cell(0, 7)->text, "C 1") << "names show in drum mode only";
}

struct Cursor {
    int col, row;
};

// Cells count as holding the cursor when their overlay alpha is exactly 1.0. They are collected
// row by row, so front() is the topmost.
std::vector<Cursor> cursor_cells(Note_Matrix& m) {
    std::vector<Cursor> cells;
    for (int r = 0; r < m.cells_y; ++r)
        for (int c = 0; c < m.cells_x; ++c)
            if (m.get_cell(c, r)->overlay[3] == 1.0f) cells.push_back({c, r});
    return cells;
}

bool operator==(const Cursor& a, const Cursor& b) {
    return a.col == b.col && a.row == b.row;
}

// The cursor sits on row 0 until highlight_row moves it. "show_step 1 1" sets show_step_full and
// marks all 8 rows. Step -1 removes the cursor.
TEST_F(Note_Test, PlayCursorOnTheHighlightedLaneOrEveryLane) {
    show();
    prop("step 3");
    EXPECT_TRUE(cursor_cells(grid()).empty()) << "not shown without show_step";
    prop("show_step 1");
    EXPECT_FALSE(grid().show_step_full);
    prop("step 3");
    EXPECT_EQ(cursor_cells(grid()), (std::vector<Cursor>{{3, 0}}));
    prop("highlight_row 2");
    EXPECT_EQ(cursor_cells(grid()), (std::vector<Cursor>{{3, 2}}));
    prop("show_step 1 1");
    prop("step 5");
    EXPECT_EQ(cursor_cells(grid()).size(), 8u);
    EXPECT_EQ(cursor_cells(grid()).front(), (Cursor{5, 0}));
    prop("step -1");
    EXPECT_TRUE(cursor_cells(grid()).empty());
}

// The white cursor (0xFFFF) must cover the red note at step 3, lane 0.
TEST_F(Note_Test, CursorIsDrawnOverTheNotes) {
    show();
    notes({{43, 0.75f, 0.25f, 127, false}});  // step 3, lane 0
    prop("show_step 1");
    prop("step 3");
    draw();
    const Text_Cell* cell = grid().get_cell(3, 0);
    EXPECT_EQ(value_at(cell->x + 10, cell->y + 2), 0xFFFF);
}

// With follow_step on, step 20 pages the window to 16..32 and puts the cursor in column 20 - 16 =
// 4. Only "note count 0" is sent, with no steps_in_view.
TEST_F(Note_Test, FollowStepPagesSilently) {
    show();
    prop("show_step 1");
    prop("step 20");
    EXPECT_EQ(grid().step_start, 0) << "without follow_step the window stays";
    prop("follow_step 1");
    out.clear();
    prop("step 20");
    EXPECT_EQ(grid().step_start, 16);
    EXPECT_EQ(grid().step_end, 32);
    EXPECT_EQ(cursor_cells(grid()), (std::vector<Cursor>{{4, 0}}));
    EXPECT_EQ(out.notes(), Strings{"note count 0"});
}

// Called with a final true, set_dims and dims_changed keep the stored note in its lane, and the
// label column takes the new y offset 30 and height 120. Called with false, the live notes are
// emptied.
TEST_F(Note_Test, ResizeKeepsTheNotesAndALayoutDropsThem) {
    show();
    notes({{36, 0.0f, 0.25f, 100, false}});
    grid().set_dims(16, 8, 0, 0, 120, 30, 840, 120, 2, 1, true);
    grid().dims_changed();
    EXPECT_EQ(grid().get_live_notes().size(), 1u);
    EXPECT_EQ(grid().lane_note_count(7), 1);
    EXPECT_EQ(lanes().y_offs, 30);
    EXPECT_EQ(lanes().total_h, 120);
    grid().set_dims(16, 8, 0, 0, 120, 20, 840, 140, 2, 1, false);
    EXPECT_TRUE(grid().get_live_notes().empty());
}

// The range reads 36->43 from the default lanes. Steps read 0->16, showing the end as exclusive.
TEST_F(Note_Test, DumpListsStateLanesAndNames) {
    show();
    prop("drum 1");
    prop("names 36 Kick");
    notes({{36, 0.0f, 0.25f, 100, false}});
    out.clear();
    grid().dump();
    EXPECT_EQ(out.count("info", "Notes: range: 36->43, steps: 0->16, loop: 0->0"), 1);
    EXPECT_EQ(out.count("info", "Lane: 7, num_notes: 1 text: , pos: 0x7(120x"), 1);
    EXPECT_EQ(out.count("info", "Lane names: 36: Kick, "), 1);
}

}  // namespace
