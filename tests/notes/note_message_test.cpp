// Note lists and note properties as the instance's grammar hands them on:
// the slot they name, the clear word, and the producer's update protocol.
#include <string>
#include <vector>

#include "Note_Test.h"
#include "Push2_Frame.h"

namespace {

TEST_F(Note_Test, IndexedNoteListsReachTheNoteMatrix) {
    show();
    EXPECT_TRUE(instance().note(words("1 36 0. 0.25 100 0 38 0.5 0.25 100 0"), true));
    EXPECT_EQ(instance().current_matrix, 1);
    EXPECT_EQ(grid().lane_note_count(7), 1);
    EXPECT_EQ(grid().lane_note_count(5), 1);
    // Outside the window: stored, nothing drawn, nothing to refresh.
    EXPECT_FALSE(instance().note(words("1 36 9. 0.25 100 0"), true));
    EXPECT_EQ(grid().get_live_notes().size(), 3u);
}

TEST_F(Note_Test, UnindexedNotesGoToTheCurrentMatrixOnly) {
    show();
    // The Sequence layout leaves the lane-name column current.
    EXPECT_FALSE(instance().note(words("36 0. 0.25 100 0"), false));
    EXPECT_EQ(out.count("err", "note: Not a note matrix: " + lanes().name), 1);
    EXPECT_TRUE(grid().get_live_notes().empty());
    instance().create_text_matrix(instance().name, 1, false);  // the note matrix current
    EXPECT_TRUE(instance().note(words("36 0. 0.25 100 0"), false));
}

TEST_F(Note_Test, ClearBlackensTheAreaAndDropsTheNotes) {
    show();
    instance().note(words("1 36 0. 0.25 100 0"), true);
    grid().refresh(false, true, "test");
    const int y = grid().get_note_cell(0, 7)->y + 2;
    ASSERT_NE(value_at(GRID_X + 5, y), 0);
    EXPECT_TRUE(instance().note(words("1 clearall"), true));
    EXPECT_EQ(value_at(GRID_X + 5, y), 0);
    EXPECT_TRUE(grid().get_live_notes().empty());
    EXPECT_EQ(grid().lane_note_count(7), 0);
}

// The labels name the lanes; a clear moves no pitch to another lane, and an
// edit inside the window redraws nothing that would write them again.
TEST_F(Note_Test, LaneLabelsOutlastClearAndAnEditInTheWindow) {
    show();
    instance().note(words("1 36 0. 0.25 100 0"), true);
    instance().update(Lumadeck_Instance::LOCK);
    instance().note(words("1 clear"), true);
    instance().note(words("1 36 0. 0.25 100 0 43 0.5 0.25 100 0"), true);
    instance().update(Lumadeck_Instance::UNLOCK);
    EXPECT_EQ(grid().step_start, 0);
    EXPECT_EQ(grid().m_highlight_note, 43);
    EXPECT_EQ(lanes().get_cell(0, 7)->text, "C 1");
    EXPECT_EQ(lanes().get_cell(0, 0)->text, "G 1");
    instance().note(words("1 clear"), true);
    EXPECT_EQ(lanes().get_cell(0, 3)->text, "E 1");
}

// A clear outside an update lock leaves the fold's lanes as they are: the
// next redraw gives the label column as many rows as the grid has.
TEST_F(Note_Test, AClearKeepsTheLabelsBesideTheFoldedLanes) {
    show();
    instance().note(words("1 60 0. 0.25 100 0 36 0.25 0.25 100 0 24 0.5 0.25 100 0"), true);
    prop("fold 1");
    ASSERT_EQ(grid().cells_y, 4);
    EXPECT_TRUE(instance().note(words("1 clear"), true));
    prop("steps 16 31");
    EXPECT_EQ(grid().cells_y, 4);
    EXPECT_EQ(lanes().cells_y, 4);
    EXPECT_EQ(lanes().get_cell(0, 1)->text, "C 3");
    EXPECT_EQ(lanes().get_cell(0, 3)->text, "C 0");
}

TEST_F(Note_Test, NotePropertiesFollowTheClassOfTheSlot) {
    // Without notes nothing is counted as drawn: the result stays false.
    EXPECT_FALSE(instance().prop(words("mnote 1 steps 16 31")));
    EXPECT_TRUE(grid().update_display) << "the grid was drawn";
    EXPECT_EQ(grid().step_start, 16);
    EXPECT_EQ(out.notes(), (std::vector<std::string>{"note count 0", "note steps_in_view 16 31"}));
    // Slot 2 holds the lane-name column: a text matrix knows no steps.
    EXPECT_FALSE(instance().prop(words("mnote 2 steps 0 15")));
    EXPECT_EQ(out.count("err", "Unknown property for 'text': steps"), 1);
    EXPECT_EQ(grid().step_start, 16);
}

TEST_F(Note_Test, MnoteCreatesANoteMatrixInAnEmptySlot) {
    Fake_Master other;
    other.object_index = 2;
    Lumadeck plain(&other, &out, "Plain", "1.0", 0);
    Lumadeck_Instance* inst = plain.get_instance(0);
    inst->mode(Lumadeck::Mode::Text, false);
    inst->prop(words("mnote 2 steps 0 15"));
    auto* made = dynamic_cast<Note_Matrix*>(inst->get_matrix(2));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(inst->current_matrix, 2);
    EXPECT_EQ(made->steps_in_view, 16);
    EXPECT_EQ(made->cells_x, 16);
}

TEST_F(Note_Test, ProducerProtocolThroughTheEngine) {
    show();
    engine->note(0, words("1 36 0. 0.25 100 0 38 0.5 0.25 100 0"), true);
    engine->update(0, Lumadeck_Instance::LOCK);
    engine->note(0, words("1 clear"), true);
    engine->note(0, words("1 36 0. 0.25 100 0 38 6. 0.25 100 0"), true);  // 38 moved to step 24
    engine->update(0, Lumadeck_Instance::UNLOCK);
    EXPECT_EQ(grid().step_start, 16);
    EXPECT_EQ(grid().m_highlight_note, 38);
    EXPECT_EQ(grid().lane_note_count(5), 1);
    EXPECT_EQ(out.at("err").size(), 0u);
}

}  // namespace
