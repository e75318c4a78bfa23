// The text message in text mode: cell triples with their addresses and
// texts, the keywords, the slot prefix, and what a bad list leaves alone.
#include "Grammar_Test.h"

namespace {

// Expected texts for columns first through last inclusive of one row; nothing when last is below
// first.
Grammar_Test::Texts row_of(int first, int last, int row, const std::string& text) {
    Grammar_Test::Texts t;
    for (int c = first; c <= last; ++c) t[{c, row}] = text;
    return t;
}

}  // namespace

class Text_Triples : public Grammar_Test {};

// Per the cases, only row 5 of "5-9" exists on six rows, a later triple on the same cell wins,
// text past 15 characters is cut, and one bad or incomplete triple anywhere rejects the whole list
// with no error and no text written.
TEST_F(Text_Triples, EachTripleWritesItsRectangle) {
    struct Case {
        const char* words;
        Texts want;
        bool result;
    } cases[] = {
        {"0 0 hello", {{{0, 0}, "hello"}}, true},
        {"-1 0 x", row_of(0, 7, 0, "x"), true},
        {"0-2 1 abc", row_of(0, 2, 1, "abc"), true},
        {"2- 0 x", row_of(2, 7, 0, "x"), true},
        {"3 5-9 y", {{{3, 5}, "y"}}, true},
        {"0 0 a 7 5 b", {{{0, 0}, "a"}, {{7, 5}, "b"}}, true},
        {"1 1 first 1 1 second", {{{1, 1}, "second"}}, true},
        {"0 0 1234567890123456789", {{{0, 0}, "123456789012345"}}, true},
        {"0 0 -42", {{{0, 0}, "-42"}}, true},
        {"-2 0 x", {}, false},
        {"8 0 x", {}, false},
        {"0 0", {}, false},
        {"0 0 x 1", {}, false},
        {"", {}, false},
    };
    for (const Case& k : cases) {
        // TearDown then SetUp gives each case a fresh, fully drawn instance with cleared output,
        // so writes from the previous case cannot leak in.
        TearDown();
        SetUp();
        EXPECT_EQ(text(k.words), k.result) << k.words;
        EXPECT_EQ(texts(main_matrix()), k.want) << k.words;
        // Each accepted list is drawn before text returns, so no cell is left dirty.
        EXPECT_EQ(dirty_count(), 0) << k.words << ": what was written is drawn";
        EXPECT_TRUE(errors().empty()) << k.words;
    }
}

TEST_F(Text_Triples, EmptyWordsFloatsAndNumbersReplaceTheText) {
    struct Case {
        const char* words;
        const char* want;
    } cases[] = {{"0 0 <empty>", ""}, {"0 0 1.5", ""}, {"0 0 7", "7"}, {"0 0 \"two words\"", "two words"}};
    for (const Case& k : cases) {
        // Old text is set first each time, so an empty result shows the cell was replaced and not
        // skipped.
        set_text(main_matrix(), 0, 0, "old");
        EXPECT_TRUE(text(k.words)) << k.words;
        // "<empty>" and a float both leave the cell empty, a long is written as its digits, and a
        // quoted symbol keeps its space.
        EXPECT_EQ(cell(0, 0).text, k.want) << k.words;
    }
}

TEST_F(Text_Triples, TheSameTextIsDrawnAgain) {
    text("0 0 same");
    out.clear();
    EXPECT_TRUE(text("0 0 same"));
    // Unchanged text still runs one update of the 1x1 rectangle at 0,0.
    EXPECT_EQ(out.count("trace", "Text_Matrix::update: Lumadeck_instance::text 0x0->1x1, show: 1"), 1);
}

TEST_F(Text_Triples, UnderTheUpdateLockTheCellsWaitDirty) {
    // With updating false the text is stored but not drawn: the call returns false and the cell
    // stays dirty.
    instance().updating = false;
    EXPECT_FALSE(text("0 0 later"));
    EXPECT_EQ(cell(0, 0).text, "later");
    EXPECT_TRUE(cell(0, 0).dirty);
}

TEST_F(Text_Triples, MatrixModeHasNoText) {
    instance().mode(Lumadeck::Mode::Matrix, false);
    // In Matrix mode triples and keywords are both refused with the same error, and no cell text
    // is written.
    EXPECT_FALSE(text("0 0 x"));
    EXPECT_FALSE(text("clear"));
    EXPECT_EQ(errors(), (std::vector<std::string>{"Text not supported in Matrix mode", "Text not supported in Matrix mode"}));
    EXPECT_TRUE(texts(main_matrix()).empty());
}

class Text_Keywords : public Grammar_Test {};

TEST_F(Text_Keywords, ClearBlackensTheAreaAndEmptiesEveryCell) {
    // Text in every cell and a white frame beforehand, so the empty texts and the black corners
    // 0,0 and 959,159 show that clear covered the whole area.
    text("-1 -1 x");
    paint(0xFFFF);
    EXPECT_TRUE(text("clearall")) << "any word beginning with clear";
    EXPECT_TRUE(texts(main_matrix()).empty());
    EXPECT_EQ(pixel(0, 0), 0);
    EXPECT_EQ(pixel(959, 159), 0);
}

TEST_F(Text_Keywords, FixedMarginsKeepTheirPixelsThroughAClear) {
    // fixed returns false but stores all four margins.
    EXPECT_FALSE(text("fixed 1 1 0 0"));
    Text_Matrix& m = main_matrix();
    EXPECT_EQ(m.fixed_left, 1);
    EXPECT_EQ(m.fixed_top, 1);
    EXPECT_EQ(m.fixed_right, 0);
    EXPECT_EQ(m.fixed_bottom, 0);
    paint(0xFFFF);
    EXPECT_TRUE(text("clear"));
    // With one fixed column and row, x below 120 and y below 27 keep their white, while the cell
    // at 120,27 and the far corner are cleared.
    EXPECT_EQ(pixel(119, 100), 0xFFFF) << "first column";
    EXPECT_EQ(pixel(500, 25), 0xFFFF) << "first row";
    EXPECT_EQ(pixel(120, 27), 0);
    EXPECT_EQ(pixel(959, 159), 0);
}

TEST_F(Text_Keywords, FillIsExactlyTheWordFill) {
    set_text(main_matrix(), 0, 0, "keep");
    // fill paints the whole area without touching cell text.
    EXPECT_TRUE(text("fill 65535"));
    EXPECT_EQ(pixel(300, 100), 0xFFFF);
    EXPECT_EQ(cell(0, 0).text, "keep") << "the cells are not touched";
    paint(0);
    // fillx is no keyword, and its two atoms form no complete triple, so the call fails and
    // nothing is painted.
    EXPECT_FALSE(text("fillx 3")) << "no keyword: two atoms are no triples";
    EXPECT_EQ(pixel(300, 100), 0);
}

TEST_F(Text_Keywords, MoveShiftsTheCellsAndThePixels) {
    text("0 0 a");
    // move shifts the text one column right, then movex one row down, from where the first move
    // left it.
    EXPECT_TRUE(text("move 1 0"));
    EXPECT_EQ(texts(main_matrix()), (Texts{{{1, 0}, "a"}}));
    EXPECT_TRUE(text("movex 0 1")) << "any word beginning with move";
    EXPECT_EQ(texts(main_matrix()), (Texts{{{1, 1}, "a"}}));
}

TEST_F(Text_Keywords, MatrixMakesASlotCurrent) {
    // matrix returns false yet makes slot 2 current with a new one-column matrix, which later
    // triples write to; an out-of-range slot is reported and slot 2 stays current.
    EXPECT_FALSE(text("matrix 2"));
    EXPECT_EQ(instance().current_matrix, 2);
    Text_Matrix* slot2 = instance().get_matrix(2);
    ASSERT_NE(slot2, nullptr);
    EXPECT_EQ(slot2->cells_x, 1);
    EXPECT_TRUE(text("0 0 two"));
    EXPECT_EQ(slot2->get_cell(0, 0)->text, "two");
    EXPECT_FALSE(text("matrix 4"));
    EXPECT_EQ(errors(), std::vector<std::string>{"text: Invalid matrix: 4"});
    EXPECT_EQ(instance().current_matrix, 2);
}

TEST_F(Text_Keywords, MissingArgumentsAreReportedAndChangeNothing) {
    paint(0x1234);
    struct Case {
        const char* words;
        const char* error;
    } cases[] = {
        {"fill", "fill: Missing arguments: 0 of 1"},
        {"move 1", "move: Missing arguments: 1 of 2"},
        {"fixed 1 1 0", "fixed: Missing arguments: 3 of 4"},
        {"matrix", "matrix: Missing arguments: 0 of 1"},
    };
    for (const Case& k : cases) {
        out.clear();
        EXPECT_FALSE(text(k.words)) << k.words;
        EXPECT_EQ(errors(), std::vector<std::string>{k.error}) << k.words;
    }
    // The frame painted before the cases, the fixed margin and the current slot are all unchanged,
    // so a short keyword list does nothing beyond its error.
    EXPECT_EQ(pixel(300, 100), 0x1234);
    EXPECT_EQ(main_matrix().fixed_left, 0);
    EXPECT_EQ(instance().current_matrix, 0);
}

class Text_Slots : public Grammar_Test {};

TEST_F(Text_Slots, TheSlotPrefixSelectsAndMakesTheMatrix) {
    // mtext reads the slot as its first atom; slot 1 is made on first use and stays current until
    // "0 clear" switches back.
    EXPECT_TRUE(mtext("1 0 0 x"));
    ASSERT_NE(instance().get_matrix(1), nullptr);
    EXPECT_EQ(instance().current_matrix, 1);
    EXPECT_EQ(instance().get_matrix(1)->get_cell(0, 0)->text, "x");
    EXPECT_TRUE(mtext("0 clear"));
    EXPECT_EQ(instance().current_matrix, 0);
}

TEST_F(Text_Slots, ASlotOutsideZeroToThreeIsReported) {
    EXPECT_FALSE(mtext("4 0 0 x"));
    EXPECT_FALSE(mtext("-1 0 0 x"));
    EXPECT_FALSE(mtext("99999999999 0 0 x"));
    EXPECT_FALSE(mtext(""));
    // 4 and -1 are reported as given, 99999999999 as clamped to 2147483647, and the empty body as
    // a missing slot; none changes the current slot or writes text.
    EXPECT_EQ(errors(), (std::vector<std::string>{"text: Invalid matrix: 4", "text: Invalid matrix: -1",
                                                  "text: Invalid matrix: 2147483647", "text: Missing matrix slot"}));
    EXPECT_EQ(instance().current_matrix, 0);
    EXPECT_TRUE(texts(main_matrix()).empty());
}

TEST_F(Text_Slots, AReleasedSlotIsReported) {
    // After release_matrixes a plain text message finds slot 0 invalid too.
    instance().release_matrixes();
    EXPECT_FALSE(text("0 0 x"));
    EXPECT_EQ(errors(), std::vector<std::string>{"text: Invalid matrix: 0"});
}
