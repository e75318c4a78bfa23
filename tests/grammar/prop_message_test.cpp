// The prop message at the display instance: its target word and slot,
// "dims" handled by the instance, and the note entry that only a note
// matrix would take.
#include "Grammar_Test.h"

class Prop_Message : public Grammar_Test {};

TEST_F(Prop_Message, DimsAcceptsUpTo64By16AndKeepsMinusOne) {
    Text_Matrix& m = main_matrix();
    struct Case {
        const char* words;
        bool result;
        int cells_x, cells_y;
    } cases[] = {
        {"text dims 65 1", false, 8, 6},   {"text dims 0 4", false, 8, 6},  {"text dims 1 17", false, 8, 6},
        {"text dims -2 4", false, 8, 6},   {"text dims -1 4", true, 8, 4},  {"text dims 64 -1", true, 64, 4},
        {"text dims 64 16", true, 64, 16}, {"text dims 2 3", true, 2, 3},
    };
    // The cases share one matrix, so each is checked against the size left by the last accepted
    // case: -1 keeps the current count, so "-1 4" keeps 8 columns and "64 -1" keeps the 4 rows
    // just set.
    for (const Case& k : cases) {
        EXPECT_EQ(prop_message(k.words), k.result) << k.words;
        EXPECT_EQ(m.cells_x, k.cells_x) << k.words;
        EXPECT_EQ(m.cells_y, k.cells_y) << k.words;
    }
    // Rejected sizes return false without writing anything to err.
    EXPECT_TRUE(errors().empty());
}

TEST_F(Prop_Message, DimsTakesTheAreaAndKeepsTheSeparators) {
    Text_Matrix& m = main_matrix();
    EXPECT_TRUE(prop_message("text dims 3 2 10 20 300 100"));
    EXPECT_EQ(m.x_offs, 10);
    EXPECT_EQ(m.y_offs, 20);
    EXPECT_EQ(m.total_w, 300);
    EXPECT_EQ(m.total_h, 100);
    EXPECT_EQ(m.sep_x, 2);
    // Worked number: 300 pixels less two separators of 2 between three columns leaves 296, and 296
    // / 3 truncates to 98.
    EXPECT_EQ(m.cell_w, (300 - 2 * 2) / 3);
    EXPECT_TRUE(prop_message("text dims 3 2 10 20 300 100")) << "true also without a change";
}

TEST_F(Prop_Message, DimsLaysOutCellsWiderThanTheDisplay) {
    Text_Matrix& m = main_matrix();
    EXPECT_TRUE(prop_message("text dims 2 1 -300 0 2400 160"));
    // Worked number: 2400 less one separator of 2 is 2398, halved to 1199; cell 1 then starts at
    // -300 + 1199 + 2 = 901.
    EXPECT_EQ(m.cell_w, 1199);
    EXPECT_EQ(m.cell_h, 160);
    EXPECT_EQ(m.get_cell(1, 0)->x, 901);
    EXPECT_TRUE(errors().empty());
}

TEST_F(Prop_Message, TheSlotPrefixSelectsTheMatrix) {
    EXPECT_TRUE(prop_message("mtext 2 dims 3 3"));
    // The slot prefix leaves slot 2 current and makes a matrix there that takes the requested 3
    // columns.
    EXPECT_EQ(instance().current_matrix, 2);
    EXPECT_EQ(instance().get_matrix(2)->cells_x, 3);
    // The size keyword acts only with has_size set; without it the size below would not be stored.
    engine->features.has_size = true;
    engine->on_timer = true;
    prop_message("mtext 2 size 1 1 33");
    EXPECT_EQ(instance().get_matrix(2)->get_cell(1, 1)->size, 33);
}

TEST_F(Prop_Message, KeywordsGoToTheCurrentMatrix) {
    engine->features.has_fg = true;
    EXPECT_TRUE(prop_message("text fg 0 0 1 0 0 1"));
    EXPECT_EQ(cell(0, 0).fg[1], 0.0f);
    EXPECT_FALSE(prop_message("note bogus"));
    EXPECT_EQ(errors(), std::vector<std::string>{"Unknown property for 'text': bogus"})
        << "a text matrix in the slot takes the text keywords whatever the target word";
}

TEST_F(Prop_Message, BadTargetsAreReported) {
    struct Case {
        const char* words;
        std::vector<std::string> errors;
    } cases[] = {
        {"bogus fg 0 0 1 0 0 1", {"Unknown property type: bogus"}},
        {"", {"prop: Missing property type"}},
        {"mtext", {"prop: Missing matrix slot"}},
        {"mtext 4 dims 1 1", {"prop: Invalid matrix: 4"}},
        {"mnote 4 steps 0 15", {"prop: Invalid matrix: 4"}},
        {"text dims 4", {"dims: Missing arguments: 1 of 2"}},
        {"text", {"prop: " + main_matrix().name + ": Missing property keyword"}},
    };
    for (const Case& k : cases) {
        // Cleared per case so errors() holds only that case's report.
        out.clear();
        EXPECT_FALSE(prop_message(k.words)) << k.words;
        EXPECT_EQ(errors(), k.errors) << k.words;
    }
    // After every failed target the main matrix keeps its 8 columns and slot 0 stays current, even
    // where the slot word came first.
    EXPECT_EQ(main_matrix().cells_x, 8);
    EXPECT_EQ(instance().current_matrix, 0);
}

TEST_F(Prop_Message, AReleasedSlotIsReported) {
    // With the matrixes released, even slot 0 is reported as invalid.
    instance().release_matrixes();
    EXPECT_FALSE(prop_message("text fg 0 0 1 0 0 1"));
    EXPECT_EQ(errors(), std::vector<std::string>{"prop: Invalid matrix: 0"});
}

TEST_F(Prop_Message, OutsideTextModeNothingHappens) {
    // Leaving text mode: the message still picks slot 1, whose new matrix keeps one column because
    // dims is never applied, and no error is written.
    instance().mode(Lumadeck::Mode::Push1, false);
    EXPECT_FALSE(prop_message("mtext 1 dims 2 2"));
    EXPECT_EQ(instance().current_matrix, 1) << "the slot is chosen before the mode is checked";
    EXPECT_EQ(instance().get_matrix(1)->cells_x, 1);
    EXPECT_TRUE(errors().empty());
}

class Note_Message : public Grammar_Test {};

TEST_F(Note_Message, OnlyANoteMatrixTakesNotes) {
    const std::string main = main_matrix().name;
    // The first three calls reach slot 0, the main text matrix, and are refused by its name; the
    // slot-1 note makes a note matrix but returns false with no error; the empty indexed body
    // reports the missing slot; in Push1 mode the refusal names the Push 1 matrix.
    EXPECT_FALSE(note("60 0 1 100 0"));
    EXPECT_FALSE(note("clear"));
    EXPECT_FALSE(note("0 clear", true));
    EXPECT_FALSE(note("1 60 0 1 100 0", true));  // a new note matrix: no lanes yet, nothing drawn
    EXPECT_FALSE(note("", true));
    instance().mode(Lumadeck::Mode::Push1, false);
    EXPECT_FALSE(note("clear"));
    EXPECT_EQ(errors(), (std::vector<std::string>{
                            "note: Not a note matrix: " + main, "note: Not a note matrix: " + main,
                            "note: Not a note matrix: " + main, "note: Missing matrix slot",
                            "note: Not a note matrix: " + instance().get_p1_matrix()->name}));
    EXPECT_TRUE(instance().get_matrix(1) != nullptr) << "mnote made a note matrix in slot 1";
}
