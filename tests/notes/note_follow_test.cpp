// Following edits: which start and which pitch changed between the clip
// before an update lock and the clip re-sent in it, and how the window and
// the highlight follow when the lock ends.
#include <string>
#include <vector>

#include "Note_Test.h"

namespace {

using Steps = Note_Matrix::Step_Notes;

struct Edit_Case {
    const char* label;
    Steps old_notes, new_notes;  // (start, pitch) by start, then arrival
    bool highlight_shown;  // pitch 40 highlighted, its lane showing a note
    float step;
    int note;
};

class Note_Edits : public Note_Test, public ::testing::WithParamInterface<Edit_Case> {};

// When the case asks for it, pitch 40 is placed at start 0 and highlighted, so its lane shows a
// note. The cases that expect 40 then check that this highlight wins over the pitch found from the
// edit.
TEST_P(Note_Edits, UpdateStepAndNote) {
    const Edit_Case& c = GetParam();
    show();
    if (c.highlight_shown) {
        notes({{40, 0.0f, 0.25f, 100, false}});
        prop("highlight_note 40");
    }
    Note_Matrix& m = grid();
    // get_update_step takes the new list first and the old one second. The note query is given the
    // step just found, so a wrong step also fails the note check.
    const float s = m.get_update_step(c.new_notes, c.old_notes);
    EXPECT_EQ(s, c.step) << c.label;
    EXPECT_EQ(m.get_update_note(s, c.new_notes, c.old_notes), c.note) << c.label;
}

// Worked examples: removing 62 from 60, 62 and 63 leaves 60 two below and 63 one above, so the
// nearer 63 is expected. Removing 62 from 60, 62 and 64 leaves both neighbours two away, and the
// tie goes to the one before, 60. When 67 and 64 arrive together, the lower one, 64, is expected.
// Test names are built from the labels by case_name.
INSTANTIATE_TEST_SUITE_P(
    Table, Note_Edits,
    ::testing::Values(
        Edit_Case{"identical", {{0.0f, 60}, {1.0f, 62}}, {{0.0f, 60}, {1.0f, 62}}, false, -1.0f, -1},
        Edit_Case{"moved to a start without notes", {{0.0f, 60}, {1.0f, 62}}, {{0.0f, 60}, {2.0f, 62}}, false,
                  2.0f, 62},
        Edit_Case{"added", {{1.0f, 60}}, {{1.0f, 60}, {1.0f, 64}}, false, 1.0f, 64},
        Edit_Case{"two added: the lower", {{1.0f, 60}}, {{1.0f, 60}, {1.0f, 67}, {1.0f, 64}}, false, 1.0f, 64},
        Edit_Case{"transposed: the lower of the two", {{1.0f, 60}}, {{1.0f, 62}}, false, 1.0f, 60},
        Edit_Case{"removed, tie: the one before", {{1.0f, 60}, {1.0f, 62}, {1.0f, 64}}, {{1.0f, 60}, {1.0f, 64}}, false,
                  1.0f, 60},
        Edit_Case{"removed: the nearer one after", {{1.0f, 60}, {1.0f, 62}, {1.0f, 63}}, {{1.0f, 60}, {1.0f, 63}},
                  false, 1.0f, 63},
        Edit_Case{"removed first: the one after", {{1.0f, 62}, {1.0f, 60}}, {{1.0f, 60}}, false, 1.0f, 60},
        Edit_Case{"removed, highlight kept", {{1.0f, 60}, {1.0f, 62}, {1.0f, 64}}, {{1.0f, 60}, {1.0f, 64}}, true,
                  1.0f, 40},
        Edit_Case{"all of a start removed", {{1.0f, 60}, {2.0f, 62}}, {{1.0f, 60}}, false, 2.0f, -1},
        Edit_Case{"all of a start removed, highlight kept", {{1.0f, 60}, {2.0f, 62}}, {{1.0f, 60}}, true, 2.0f,
                  40},
        Edit_Case{"everything removed", {{1.0f, 60}}, {}, false, 1.0f, -1},
        Edit_Case{"same pitches, other order", {{1.0f, 60}, {1.0f, 62}}, {{1.0f, 62}, {1.0f, 60}}, false, 1.0f, -1}),
    [](const ::testing::TestParamInfo<Edit_Case>& info) { return Note_Test::case_name(info.param.label); });

// Fixture holding a four-note clip at starts 0, 0.5 and 1.0, with two pitches sharing start 1.0.
// resend replays it the way a producer would.
class Note_Follow : public Note_Test {
protected:
    // The producer's protocol: lock, clear, the clip, unlock.
    void resend(const std::vector<Note>& clip) {
        // Between LOCK and UNLOCK the clear and the new clip are one edit. The tests below look at
        // the window and the highlight after UNLOCK, once the old and new clips can be compared.
        instance().update(Lumadeck_Instance::LOCK);
        // The leading 1 names slot 1, which holds the note matrix.
        EXPECT_TRUE(instance().note(words("1 clear"), true));
        notes(clip);
        instance().update(Lumadeck_Instance::UNLOCK);
    }

    std::vector<Note> clip = {{36, 0.0f, 0.25f, 100, false},
                              {38, 0.5f, 0.25f, 100, false},
                              {40, 1.0f, 0.25f, 100, false},
                              {41, 1.0f, 0.25f, 100, false}};
};

TEST_F(Note_Follow, MovedNotePagesTheWindowAndItsLanes) {
    show();
    notes(clip);
    std::vector<Note> edited = clip;
    edited[1] = {50, 5.0f, 0.25f, 100, false};  // to step 20, a pitch without a lane
    resend(edited);
    EXPECT_EQ(grid().step_start, 16);
    EXPECT_EQ(grid().step_end, 32);
    EXPECT_EQ(grid().note_low, 44);  // the lane page 44..51 that holds 50
    EXPECT_EQ(grid().m_highlight_note, 50);
    EXPECT_EQ(grid().m_highlight_row, grid().lane_of(50));
    EXPECT_EQ(grid().lane_note_count(grid().lane_of(50)), 1);
    EXPECT_TRUE(out.notes().end() != std::find(out.notes().begin(), out.notes().end(), "note count 1"));
    for (const std::string& sent : out.notes()) EXPECT_EQ(sent.find("steps_in_view"), std::string::npos);
}

// An identical clip yields no changed step, so the window set to 16 and the highlight on 38 stay,
// and 38 keeps a lane.
TEST_F(Note_Follow, IdenticalResendKeepsWindowAndHighlight) {
    show();
    notes(clip);
    prop("steps 16 31");
    prop("highlight_note 38");
    resend(clip);
    EXPECT_EQ(grid().step_start, 16);
    EXPECT_EQ(grid().m_highlight_note, 38);
    EXPECT_EQ(grid().m_highlight_row, grid().lane_of(38));
    EXPECT_NE(grid().m_highlight_row, -1);
}

// Six pitches folded four lanes at a time; highlighting 40 shows the second page, where 40 sits in
// lane 2. The identical resend must keep that page and not fall back to the first.
TEST_F(Note_Follow, IdenticalResendWhileFoldedKeepsTheHighlightedPage) {
    show();
    std::vector<Note> six;
    for (int p : {30, 32, 34, 36, 38, 40}) six.push_back({p, 0.0f, 0.25f, 100, false});
    notes(six);
    prop("fold 1 4 4");
    prop("highlight_note 40");
    ASSERT_EQ(grid().lane_of(40), 2);
    resend(six);
    EXPECT_EQ(grid().m_highlight_note, 40);
    EXPECT_EQ(grid().lane_of(40), 2);
    EXPECT_EQ(grid().m_highlight_row, 2);
    EXPECT_EQ(grid().lane_note_count(2), 1);
}

// While locked, the notes are stored but none is drawn. At UNLOCK the fold is rebuilt from the
// stored clip: 72 takes lane 2, 70 lane 3, and the cleared 36 has no lane.
TEST_F(Note_Follow, FoldedNotesUnderTheLockWaitForItsEnd) {
    show();
    notes(clip);
    prop("fold 1");
    instance().update(Lumadeck_Instance::LOCK);
    instance().note(words("1 clear"), true);
    EXPECT_EQ(notes({{70, 0.0f, 0.25f, 100, false}, {72, 0.25f, 0.25f, 100, false}}), 0);
    EXPECT_EQ(grid().get_live_notes().size(), 2u) << "stored";
    instance().update(Lumadeck_Instance::UNLOCK);
    EXPECT_EQ(grid().lane_of(70), 3);
    EXPECT_EQ(grid().lane_of(72), 2);
    EXPECT_EQ(grid().lane_of(36), -1);
    EXPECT_EQ(grid().lane_note_count(3), 1);
}

// The added note starts at 6.0 beats, step 24. The window follows it to 16, but in drum mode no
// pitch is highlighted.
TEST_F(Note_Follow, DrumModeFollowsTheWindowWithoutHighlight) {
    show();
    notes(clip);
    prop("drum 1");
    std::vector<Note> edited = clip;
    edited.push_back({42, 6.0f, 0.25f, 100, false});  // step 24
    resend(edited);
    EXPECT_EQ(grid().step_start, 16);
    EXPECT_EQ(grid().m_highlight_note, -1);
}

// A lock with no notes sent inside it leaves the window at 16 and sets no highlight.
TEST_F(Note_Follow, WithoutNotesDuringTheLockNothingFollows) {
    show();
    notes(clip);
    prop("steps 16 31");
    instance().update(Lumadeck_Instance::LOCK);
    instance().update(Lumadeck_Instance::UNLOCK);
    EXPECT_EQ(grid().step_start, 16);
    EXPECT_EQ(grid().m_highlight_note, -1);
}

}  // namespace
