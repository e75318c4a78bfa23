// Highlight and group keywords: the row and column highlights, their
// colours, which overlays show, and the connector colour rule.
#include "Prop_Test.h"

class Prop_Highlight : public Prop_Test {
protected:
    // Each test starts with "t" in all eight cells of row 1, every cell drawn and the output
    // cleared.
    void SetUp() override {
        Prop_Test::SetUp();
        for (int c = 0; c < 8; ++c) cell(c, 1).text = "t";
        draw_all();
        out.clear();
    }
};

TEST_F(Prop_Highlight, AFirstHighlightIsDrawnAtOnce) {
    Text_Matrix& m = main_matrix();
    m.show_highlight_row = true;
    EXPECT_TRUE(prop("text highlight_row 2"));
    EXPECT_EQ(m.highlight_row, 2);
    EXPECT_EQ(out.count("debug", "hightlight_row: 2"), 1);
    // y 54 is the top of row 2, at 27 pixels per row.
    EXPECT_EQ(value_at(0, 54), 0xE007) << "green top line of row 2, drawn at once";
}

TEST_F(Prop_Highlight, MovingAHighlightMarksTheOldRowForARedraw) {
    Text_Matrix& m = main_matrix();
    engine->on_timer = true;  // keep what was marked
    prop("text highlight_row 2");
    out.clear();
    // Moving the highlight returns false and marks the eight cells of the old row 2 dirty, the
    // rectangle from 0x2 to 8x3.
    EXPECT_FALSE(prop("text highlight_row 4"));
    EXPECT_EQ(m.highlight_row, 4);
    EXPECT_EQ(out.count("trace", "Text_Matrix::update: highlight_row 0x2->8x3"), 1);
    EXPECT_EQ(dirty_count(), 8);
    EXPECT_TRUE(cell(5, 2).dirty);
    prop("text highlight_col 3");
    out.clear();
    prop("text highlight_col -1");
    EXPECT_EQ(m.highlight_col, -1);
    // Clearing highlight_col to -1 marks the old column 3, from 3x0 to 4x6.
    EXPECT_EQ(out.count("trace", "Text_Matrix::update: highlight_col 3x0->4x6"), 1);
}

TEST_F(Prop_Highlight, MissingArgumentsAreReportedAndChangeNothingButTheRefreshRuns) {
    Text_Matrix& m = main_matrix();
    struct Case {
        const char* body;
        const char* error;
    } cases[] = {
        {"text highlight_row", "highlight_row: Missing arguments: 0 of 1"},
        {"text highlight_col", "highlight_col: Missing arguments: 0 of 1"},
        {"text highlight_col_colour 1 0", "highlight_col_colour: Missing arguments: 2 of 3"},
        {"text highlight_row_colour", "highlight_row_colour: Missing arguments: 0 of 3"},
        {"text show_highlight", "show_highlight: Missing arguments: 0 of 1"},
        {"text groups_use_clip_colour", "groups_use_clip_colour: Missing arguments: 0 of 1"},
    };
    for (const Case& k : cases) {
        out.clear();
        // Each missing-argument case still returns true and runs the refresh, which must draw this
        // cell.
        cell(0, 0).dirty = true;  // left by an earlier message
        EXPECT_TRUE(prop(k.body)) << k.body;
        EXPECT_EQ(out.at("err"), std::vector<std::string>{k.error});
        EXPECT_FALSE(cell(0, 0).dirty) << k.body << ": the refresh drew it";
    }
    // After all cases every setting still holds its starting value: no highlight row or column,
    // nothing shown, clip colour on, row colour green at 1.
    EXPECT_EQ(m.highlight_row, -1);
    EXPECT_EQ(m.highlight_col, -1);
    EXPECT_FALSE(m.show_highlight_row || m.show_highlight_col || m.show_groups);
    EXPECT_TRUE(m.groups_use_clip_colour);
    EXPECT_EQ(m.highlight_row_colour[1], 1.0f);
}

TEST_F(Prop_Highlight, ShowHighlightSelectsWhatShows) {
    Text_Matrix& m = main_matrix();
    struct Case {
        int n;
        bool row, col, groups;
    } cases[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 0, 1, 0}, {3, 0, 0, 1}, {4, 1, 1, 0},
                 {5, 1, 0, 1}, {6, 0, 1, 1}, {7, 1, 1, 1}, {9, 0, 0, 0}, {-1, 0, 0, 0}};
    // show_highlight is a choice, not bits: 1 row, 2 column, 3 groups, 4 to 6 the pairs, 7 all
    // three; 9 and -1 show nothing, and every value updates the whole 8x6 matrix.
    for (const Case& k : cases) {
        out.clear();
        prop("text show_highlight " + std::to_string(k.n));
        EXPECT_EQ(m.show_highlight_row, k.row) << k.n;
        EXPECT_EQ(m.show_highlight_col, k.col) << k.n;
        EXPECT_EQ(m.show_groups, k.groups) << k.n;
        EXPECT_EQ(out.count("trace", "Text_Matrix::update: show_highlight 0x0->8x6"), 1) << k.n;
    }
}

TEST_F(Prop_Highlight, HighlightColoursDrawAtOnceOnlyWhileShown) {
    Text_Matrix& m = main_matrix();
    m.highlight_col = 2;
    engine->on_timer = true;
    // While column 2 is hidden its colour is stored but the call returns false; once shown, the
    // change draws at once at x 240, two columns of 120 pixels.
    EXPECT_FALSE(prop("text highlight_col_colour 1 0 0"));
    EXPECT_EQ(m.highlight_col_colour[0], 1.0f);
    EXPECT_EQ(m.highlight_col_colour[1], 0.0f);
    m.show_highlight_col = true;
    EXPECT_TRUE(prop("text highlight_col_colour 0 0 1"));
    EXPECT_EQ(value_at(240, 27), 0x00F8) << "blue top line of column 2";
    // The row highlight is not shown, so its colour is only stored.
    EXPECT_FALSE(prop("text highlight_row_colour 1 1 0"));
    EXPECT_EQ(m.highlight_row_colour[0], 1.0f);
}

TEST_F(Prop_Highlight, ClearHighlightPaintsOutButKeepsTheSettings) {
    Text_Matrix& m = main_matrix();
    m.show_highlight_row = true;
    prop("text highlight_row 2");
    ASSERT_EQ(value_at(0, 54), 0xE007);
    // clear_highlight paints the line out but leaves the row and its show flag as set.
    prop("text clear_highlight");
    EXPECT_EQ(value_at(0, 54), 0);
    EXPECT_EQ(m.highlight_row, 2);
    EXPECT_TRUE(m.show_highlight_row);
}

TEST_F(Prop_Highlight, OnlyOneSwitchesTheClipColourOn) {
    Text_Matrix& m = main_matrix();
    struct Case {
        const char* arg;
        bool on;
    } cases[] = {{"0", false}, {"1", true}, {"2", false}, {"1.5", true}, {"-1", false}};
    // Only a value of 1 switches it on, and 1.5 acts as 1; 0, 2 and -1 switch it off.
    for (const Case& k : cases) {
        prop(std::string("text groups_use_clip_colour ") + k.arg);
        EXPECT_EQ(m.groups_use_clip_colour, k.on) << k.arg;
    }
}

TEST_F(Prop_Highlight, WithGroupsShownTheConnectorsAreRedrawnInTheNewColour) {
    Text_Matrix& m = main_matrix();
    engine->features.has_groups = true;
    engine->on_timer = true;
    prop("text groups 0 2 16711680");  // red, columns 0 and 1
    prop("text show_highlight 3");
    ASSERT_EQ(m.group_count, 1);
    // show_highlight 3 shows the groups, so the connector at 10,27 takes the group's red;
    // switching the clip colour off redraws it white.
    EXPECT_EQ(value_at(10, 27), 0x1F00) << "clip colour: red";
    EXPECT_TRUE(prop("text groups_use_clip_colour 0"));
    EXPECT_EQ(value_at(10, 27), 0xFFFF) << "white";
}

// The debug line counts the message's atoms, as every setter's does.
TEST_F(Prop_Highlight, GroupsActOnlyWithTheirFlag) {
    Text_Matrix& m = main_matrix();
    prop("text groups 0 2 255");
    EXPECT_EQ(m.group_count, 0);
    // Without has_groups the keyword stores no group and writes no debug line.
    EXPECT_EQ(out.count("debug", "text_groups"), 0);
    engine->features.has_groups = true;
    prop("text groups 0 2 255 3 2 65280");
    EXPECT_EQ(m.group_count, 2);
    // The second group starts at column 3 and spans 2, so it ends at 5.
    EXPECT_EQ(m.group_end[1], 5);
    EXPECT_EQ(out.count("debug", "text_groups: 8"), 1);
    prop("mtext 0 groups", true);
    // A groups keyword with no triples leaves no groups.
    EXPECT_EQ(m.group_count, 0) << "no triples: no groups";
    EXPECT_EQ(out.count("debug", "text_groups: 3"), 1);
}
