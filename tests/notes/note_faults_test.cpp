// Input the note matrix refuses or bounds: pitches and positions out of
// range, lanes over their note cells, lane and step ranges past their
// limits, and the drawing area of a redraw. Run under the sanitizers, these
// also show that nothing is read or written out of bounds.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Note_Test.h"
#include "Push2_Frame.h"

namespace {

// Starts and lengths the note list must refuse; their error text prints them as nan and inf.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// label names the generated test, notes follow one valid note, and error is the one error line
// expected.
struct Bad_List {
    const char* label;
    std::vector<Note_Matrix::Note> notes;
    const char* error;
};

class Note_Bad_Lists : public Note_Test, public ::testing::WithParamInterface<Bad_List> {};

// A list with one bad note is refused whole: one error line, nothing stored.
TEST_P(Note_Bad_Lists, RefusedWholeWithOneError) {
    const Bad_List& c = GetParam();
    show();
    // A valid pitch 40 goes first, so a refusal must drop notes placed before the bad one too;
    // with lanes 36 to 43, pitch 40 falls in lane 43 - 40 = 3.
    std::vector<Note> list = {{40, 0.0f, 0.25f, 100, false}};
    list.insert(list.end(), c.notes.begin(), c.notes.end());
    EXPECT_EQ(notes(list), 0) << c.label;
    EXPECT_TRUE(grid().get_live_notes().empty()) << c.label;
    EXPECT_EQ(grid().lane_note_count(3), 0) << c.label;
    // A refused list must not count as an update.
    EXPECT_EQ(grid().notes_updated, 0) << c.label;
    EXPECT_EQ(out.count("err", c.error), 1) << c.label;
    // No other error line may be sent besides the expected one.
    EXPECT_EQ(out.at("err").size(), 1u) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Note_Bad_Lists,
    ::testing::Values(Bad_List{"pitch -1", {{-1, 0.0f, 0.25f, 100, false}}, "note: Invalid pitch: -1"},
                      Bad_List{"pitch 128", {{128, 0.0f, 0.25f, 100, false}}, "note: Invalid pitch: 128"},
                      Bad_List{"start NaN", {{60, NaN, 0.25f, 100, false}}, "note: Invalid start: nan"},
                      Bad_List{"start infinite", {{60, INF, 0.25f, 100, false}}, "note: Invalid start: inf"},
                      Bad_List{"start -infinite", {{60, -INF, 0.25f, 100, false}}, "note: Invalid start: -inf"},
                      Bad_List{"start past every step", {{60, 1e30f, 0.25f, 100, false}}, "note: Invalid start: 1e+30"},
                      Bad_List{"length NaN", {{60, 0.0f, NaN, 100, false}}, "note: Invalid length: nan"},
                      Bad_List{"length infinite", {{60, 0.0f, INF, 100, false}}, "note: Invalid length: inf"}),
    [](const ::testing::TestParamInfo<Bad_List>& info) { return Note_Test::case_name(info.param.label); });

TEST_F(Note_Test, PitchesOfBigAtomsAreRefusedNotWrapped) {
    show();
    // 4294967336 would wrap to pitch 40 in 32 bits.
    EXPECT_EQ(grid().note(words("4294967336 0. 0.25 100 0"), false), 0);
    EXPECT_EQ(out.count("err", "note: Invalid pitch: 4294967336"), 1);
    EXPECT_TRUE(grid().get_live_notes().empty());
}

TEST_F(Note_Test, HugeLengthsAreClampedAndDrawnToTheDisplayEdge) {
    show();
    // A length of 1e9 is clamped and still gets a width; the negative length of pitch 41, in lane
    // 2, gets none.
    ASSERT_EQ(notes({{40, 0.0f, 1e9f, 127, false}, {41, 0.0f, -3.0f, 127, false}}), 2);
    const Text_Cell* huge = grid().get_note_cell(0, 3);
    EXPECT_GT(huge->v, 0);
    EXPECT_EQ(grid().get_note_cell(0, 2)->v, 0);  // a negative length draws nothing
    draw();
    // 0x1F00 is pure red as decoded by fields; it runs from inside the grid to x 959, the last
    // pixel column of the 960-wide display.
    EXPECT_EQ(value_at(GRID_X + 100, huge->y + 2), 0x1F00);
    EXPECT_EQ(value_at(959, huge->y + 2), 0x1F00);
    const Text_Cell* none = grid().get_note_cell(0, 2);
    EXPECT_NE(value_at(GRID_X, none->y + 2), 0x1F00);
}

TEST_F(Note_Test, ALaneTakesMoreNotesThanStepsUpToItsCells) {
    show();
    // 20 notes in one lane of a 16-step window: every one is placed.
    std::vector<Note> twenty;
    // Steps repeat every 16, so notes 16 to 19 share steps 0 to 3 with earlier notes, and the last
    // note cell sits on lane 3's row.
    for (int i = 0; i < 20; ++i) twenty.push_back({40, float(i % 16) * 0.25f, 0.125f, 100, false});
    EXPECT_EQ(notes(twenty), 20);
    EXPECT_EQ(grid().lane_note_count(3), 20);
    EXPECT_EQ(grid().get_note_cell(19, 3)->y, grid().get_cell(0, 3)->y);
    EXPECT_EQ(out.at("err").size(), 0u);
}

// A page may have more steps than a lane has note cells: the grid shows
// them all, and a lane takes notes until its cells are used up.
TEST_F(Note_Test, PagesWiderThanALaneTakeTheirStepsAndTheLaneStaysBounded) {
    show();
    // -1 keeps the current start of 0, giving 160 columns, and the steps message reports the view
    // as steps 0 to 159.
    prop("steps -1 160");
    EXPECT_EQ(grid().cells_x, 160);
    EXPECT_EQ(grid().step_end, 160);
    EXPECT_EQ(out.notes(), (std::vector<std::string>{"note count 0", "note steps_in_view 0 159"}));
    std::vector<Note> every_step;
    for (int i = 0; i < 160; ++i) every_step.push_back({40, float(i) * 0.25f, 0.25f, 100, false});
    EXPECT_EQ(notes(every_step), Note_Matrix::NOTE_SLOTS);
    EXPECT_EQ(grid().lane_note_count(3), Note_Matrix::NOTE_SLOTS);
    // Each note past the lane's cells sends one "Lane full" error, yet all 160 notes stay live.
    EXPECT_EQ(out.count("err", "process_note: Lane full: 3, notes: 128"), 160 - Note_Matrix::NOTE_SLOTS);
    EXPECT_EQ(grid().get_live_notes().size(), 160u);
    // Redrawing places the notes again but leaves the lane at its limit.
    grid().redraw(false, true);
    EXPECT_EQ(grid().lane_note_count(3), Note_Matrix::NOTE_SLOTS);
    draw();
}

TEST_F(Note_Test, AFullLaneRefusesFurtherNotesAndKeepsThemStored) {
    show();
    prop("steps -1 128");  // the start kept, 128 steps
    ASSERT_EQ(grid().cells_x, 128);
    std::vector<Note> many;
    // 130 notes over 128 steps put two extra notes on steps 0 and 1, and those two are refused
    // with one error each.
    for (int i = 0; i < 130; ++i) many.push_back({40, float(i % 128) * 0.25f, 0.25f, 100, false});
    EXPECT_EQ(notes(many), Note_Matrix::NOTE_SLOTS);
    EXPECT_EQ(grid().lane_note_count(3), Note_Matrix::NOTE_SLOTS);
    EXPECT_EQ(out.count("err", "process_note: Lane full: 3, notes: 128"), 2);
    EXPECT_EQ(grid().get_live_notes().size(), 130u);
    // Note cells outside columns 0 to 127 or lanes 0 to 7 are reported as null.
    EXPECT_EQ(grid().get_note_cell(-1, 3), nullptr);
    EXPECT_EQ(grid().get_note_cell(128, 3), nullptr);
    EXPECT_EQ(grid().get_note_cell(0, 8), nullptr);
    grid().redraw(false, true);
    EXPECT_EQ(grid().lane_note_count(3), Note_Matrix::NOTE_SLOTS);
    draw();
}

// The fields a refused property must leave as they were.
std::vector<int> view_state(Note_Matrix& m) {
    // Only equality matters, so the order just has to stay the same between the two snapshots.
    return {m.step_start, m.step_end,  m.steps_in_view, m.note_low, m.note_high, m.range_lanes,
            m.m_fold,     m.fold_min,  m.fold_max,      m.loop_start, m.loop_end, m.m_highlight_note,
            m.current_step, m.cells_x, m.cells_y,       m.lanes_in_view};
}

// A property body and the one error line it must produce.
struct Bad_Prop {
    const char* body;
    const char* error;
};

class Note_Bad_Props : public Note_Test, public ::testing::WithParamInterface<Bad_Prop> {};

TEST_P(Note_Bad_Props, RefusedWithOneErrorAndNothingChanged) {
    const Bad_Prop& c = GetParam();
    show();
    // One note, a shown step and a snapshot give the refusal something to leave unchanged; out is
    // cleared after the snapshot, so only the refused property's messages are counted.
    notes({{40, 0.0f, 0.25f, 100, false}});
    prop("show_step 1");
    const std::vector<int> before = view_state(grid());
    out.clear();
    EXPECT_FALSE(prop(c.body)) << c.body;
    EXPECT_EQ(view_state(grid()), before) << c.body;
    EXPECT_EQ(out.count("err", c.error), 1) << c.body;
    EXPECT_EQ(out.at("err").size(), 1u) << c.body;
    // A refused property must also send no note messages.
    EXPECT_TRUE(out.notes().empty()) << c.body;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Note_Bad_Props,
    ::testing::Values(Bad_Prop{"notes 40 30", "notes: Invalid range: 40->30"},
                      Bad_Prop{"notes 120 130", "notes: Invalid range: 120->130"},
                      Bad_Prop{"notes 125 -1", "notes: Invalid range: 125->132"},
                      Bad_Prop{"notes -5 10", "notes: Invalid range: -5->10"},
                      Bad_Prop{"notes -1 0", "notes: Invalid range: 36->35"},
                      Bad_Prop{"notes 0 40", "notes: Invalid range: 0->40"},
                      Bad_Prop{"notes", "notes: Missing arguments: 0 of 2"},
                      Bad_Prop{"steps -1 0", "steps: Invalid range: 0->-1"},
                      Bad_Prop{"steps 99999999 -1", "steps: Invalid range: 99999999->100000014"},
                      Bad_Prop{"steps 4", "steps: Missing arguments: 1 of 2"},
                      Bad_Prop{"steps -1 9223372036854775807", "steps: Invalid range: 0->1099511627775"},
                      Bad_Prop{"notes -1 9223372036854775807", "notes: Invalid range: 36->1099511627811"},
                      Bad_Prop{"fold 1 4 100", "fold: Invalid lanes: 4->100"},
                      Bad_Prop{"fold 1 -3 5", "fold: Invalid lanes: -3->5"},
                      Bad_Prop{"highlight_note 128", "highlight_note: Invalid note: 128"},
                      Bad_Prop{"highlight_note -2", "highlight_note: Invalid note: -2"},
                      Bad_Prop{"loop 0 999999999", "loop: Invalid range: 0->999999999"},
                      Bad_Prop{"step 99999999999", "step: Invalid step: 99999999999"},
                      Bad_Prop{"step", "step: Missing arguments: 0 of 1"}),
    [](const ::testing::TestParamInfo<Bad_Prop>& info) { return Note_Test::case_name(info.param.body); });

TEST_F(Note_Test, InDrumModeAFoldOfNoLanesSwitchesFoldingOff) {
    show();
    notes({{36, 0.0f, 0.25f, 100, false}});
    prop("fold 1");
    ASSERT_TRUE(grid().m_fold);
    prop("drum 1");
    // In drum mode, fold with lanes 0 to 4 turns folding off, and both the grid and the lane
    // column return to 8 rows.
    EXPECT_TRUE(prop("fold 1 0 4")) << "the unfolded grid is drawn";
    EXPECT_FALSE(grid().m_fold);
    EXPECT_EQ(grid().cells_y, 8);
    EXPECT_EQ(lanes().cells_y, 8);
    EXPECT_EQ(out.count("err", "fold"), 0);
}

TEST_F(Note_Test, PitchZeroIsAPresentPitchLikeAnyOther) {
    show();
    // Pitch 0 counts as a present pitch when folding, and highlight_note decides which pitches
    // keep lanes 0 and 1.
    notes({{0, 0.0f, 0.25f, 100, false}, {5, 0.0f, 0.25f, 100, false}, {7, 0.0f, 0.25f, 100, false}});
    prop("fold 1 2 2");
    EXPECT_EQ(grid().lane_of(0), 1);
    EXPECT_EQ(grid().lane_of(7), -1);
    prop("highlight_note 7");
    EXPECT_EQ(grid().lane_of(7), 1);
    EXPECT_EQ(grid().lane_of(0), -1);
    prop("highlight_note 0");
    EXPECT_EQ(grid().lane_of(0), 1);
    EXPECT_EQ(grid().lane_of(5), 0);
}

// The current matrix of the Sequence app is not the note matrix: a redraw
// of the notes must leave other matrices' pixels alone.
TEST_F(Note_Test, RedrawClearsTheNoteMatrixAreaOnly) {
    show();
    // Making slot 0 current means the redraw runs while another matrix is current.
    instance().create_text_matrix(instance().name, 0, false);  // the header strip is current
    uint8_t* buf = frame();
    const int header_x = 500, header_y = 5, grid_x = 500, grid_y = 100;
    for (auto [x, y] : {std::pair{header_x, header_y}, std::pair{grid_x, grid_y}}) {
        // The high byte is written first, as fields reads it, so value_at sees 0x1234.
        buf[Push2_Frame::offset(x, y)] = 0x12;
        buf[Push2_Frame::offset(x, y) + 1] = 0x34;
    }
    grid().redraw(false, true);
    // y 5 lies above the grid's top at 20 and keeps its bytes, while y 100 lies inside the grid
    // and is cleared to 0.
    EXPECT_EQ(value_at(header_x, header_y), 0x1234);
    EXPECT_EQ(value_at(grid_x, grid_y), 0);
}

// A note matrix in slot 2 is no label column, for itself or another one.
TEST_F(Note_Test, NoteMatrixInTheLabelSlotGetsNoLabels) {
    Fake_Master other;
    other.object_index = 2;  // matrix names apart from the Sequence app's
    Lumadeck plain(&other, &out, "Plain", "1.0", 0);
    Lumadeck_Instance* inst = plain.get_instance(0);
    // Text mode is set before the matrices are made; the true argument asks for note matrices,
    // checked by the casts below.
    inst->mode(Lumadeck::Mode::Text, false);
    auto* first = dynamic_cast<Note_Matrix*>(inst->create_text_matrix(inst->name, 1, true));
    auto* second = dynamic_cast<Note_Matrix*>(inst->create_text_matrix(inst->name, 2, true));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->lane_column(), nullptr);
    EXPECT_EQ(second->lane_column(), nullptr);
    for (Note_Matrix* m : {first, second}) {
        const std::string slot = std::to_string(m->id);
        m->prop(words("mnote " + slot + " steps 0 15"), true);
        m->prop(words("mnote " + slot + " notes 36 43"), true);
        m->prop(words("mnote " + slot + " highlight_note 40"), true);
        EXPECT_EQ(m->cells_y, 8);
    }
    // The second matrix keeps its 16 steps; the checks do not show it being treated as a label
    // column.
    EXPECT_EQ(second->steps_in_view, 16);
    EXPECT_EQ(second->cells_x, 16);
}

TEST_F(Note_Test, StepsTheGridCannotTakeAreRefused) {
    show();
    notes({{40, 0.0f, 0.25f, 100, false}});
    // Only the width changes, to 100 pixels; dims_changed applies it before the snapshot.
    grid().set_dims(-1, -1, 0, 0, -1, -1, 100, -1, -1, -1, true);  // 100 pixels wide
    grid().dims_changed();
    const std::vector<int> before = view_state(grid());
    // 64 steps cannot fit in 100 pixels, so the property is refused with the view state left as it
    // was.
    EXPECT_FALSE(prop("steps -1 64"));
    EXPECT_EQ(out.count("err", "steps: Cannot show 64 steps"), 1);
    EXPECT_EQ(view_state(grid()), before);
    EXPECT_EQ(grid().lane_note_count(3), 1) << "the notes are placed again";
}

}  // namespace
