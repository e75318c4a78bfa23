// The text message in Push 1 mode: line pairs cut into four blocks of 17
// characters, numbers cut to 8, and the switch between the half-width
// cells of triples and the full-width cells of lines.
#include "Grammar_Test.h"

// Tests the text message in Push 1 mode against the p1 matrix. Pairs of row and text cut a line
// into four 17-character blocks in columns 0 to 3. Triples of column, row and text fill one cell,
// with numbers cut to 8 characters. p1_wide records which layout is in use, and a switch between
// the two blackens the area and clears the cells. SetUp switches the mode and draws before
// clearing the output.
class Text_Push1 : public Grammar_Test {
protected:
    void SetUp() override {
        Grammar_Test::SetUp();
        instance().mode(Lumadeck::Mode::Push1, false);
        p1().refresh(false, true, "test");
        out.clear();
    }
    Text_Matrix& p1() { return *instance().get_p1_matrix(); }
};

TEST_F(Text_Push1, ALineFillsTheFourBlocksOfItsRow) {
    const std::string line = "abcdefghijklmnopqABCDEFGHIJKLMNOPQ0123456789012345-+*/()[]{}<>=&%$#@";
    // 68 characters are exactly four blocks of 17.
    ASSERT_EQ(line.size(), 68u);
    EXPECT_TRUE(text("2 \"" + line + "\""));
    EXPECT_EQ(texts(p1()), (Texts{{{0, 2}, "abcdefghijklmnopq"},
                                  {{1, 2}, "ABCDEFGHIJKLMNOPQ"},
                                  {{2, 2}, "0123456789012345-"},
                                  {{3, 2}, "+*/()[]{}<>=&%$#@"}}));
    EXPECT_TRUE(p1().p1_wide);
}

TEST_F(Text_Push1, EveryRowAndShortTexts) {
    // Row 0 is filled first so the test shows that -1 empties the old blocks 1 to 3 of every row.
    text("0 \"" + std::string(60, 'z') + "\"");
    EXPECT_TRUE(text("-1 abc"));
    Texts want;
    for (int r = 0; r < 4; ++r) want[{0, r}] = "abc";
    EXPECT_EQ(texts(p1()), want) << "blocks 1 to 3 emptied";
}

TEST_F(Text_Push1, TextBeyondTheFourBlocksIsDropped) {
    const std::string long_line(1000, 'w');
    EXPECT_TRUE(text("1 " + long_line));
    for (int b = 0; b < 4; ++b) EXPECT_EQ(p1().get_cell(b, 1)->text, std::string(17, 'w')) << b;
    EXPECT_EQ(p1().get_cell(4, 1)->text, "");
}

TEST_F(Text_Push1, PairsWithoutASymbolTextAndOtherRowsAreSkipped) {
    EXPECT_TRUE(text("0 <empty>")) << "the switch to lines redraws the cells";
    // A number is not taken as line text, and rows -2 and 4 are out of range, so nothing changes
    // and prop returns false.
    EXPECT_FALSE(text("1 5"));
    EXPECT_FALSE(text("-2 x"));
    EXPECT_FALSE(text("4 x"));
    EXPECT_EQ(texts(p1()), (Texts{{{0, 0}, "<empty>"}})) << "lines take the word as it is";
}

TEST_F(Text_Push1, TriplesCutNumbersToEightCharacters) {
    // "1234567890123456789" keeps only "12345678".
    EXPECT_TRUE(text("0 0 1234567890123456789"));
    EXPECT_EQ(p1().get_cell(0, 0)->text, "12345678");
}

TEST_F(Text_Push1, SwitchingBetweenTriplesAndLinesBlackensAndClears) {
    text("0 0 cell 5 3 other");
    // The frame is painted white so that the pixel at 900,150 shows whether the switch blackened
    // it.
    paint(0xFFFF);
    EXPECT_TRUE(text("1 line"));
    EXPECT_EQ(texts(p1()), (Texts{{{0, 1}, "line"}}));
    EXPECT_EQ(pixel(900, 150), 0) << "the Push 1 area went black";
    paint(0xFFFF);
    EXPECT_TRUE(text("2 2 back"));
    EXPECT_FALSE(p1().p1_wide);
    EXPECT_EQ(texts(p1()), (Texts{{{2, 2}, "back"}}));
    EXPECT_EQ(pixel(900, 150), 0);
    paint(0xFFFF);
    text("3 3 again");
    EXPECT_EQ(pixel(900, 150), 0xFFFF) << "no switch: no blackening";
}

TEST_F(Text_Push1, AnOddCountIsNeitherTriplesNorPairs) {
    // Five atoms form neither triples nor pairs. In Text mode even four atoms are refused, because
    // pairs are read only in Push 1 mode.
    EXPECT_FALSE(text("0 a 1 b 2"));
    EXPECT_TRUE(texts(p1()).empty());
    instance().mode(Lumadeck::Mode::Text, false);
    EXPECT_FALSE(text("0 a 1 b")) << "pairs only in Push 1 mode";
    EXPECT_TRUE(texts(main_matrix()).empty());
}
