// Row and column highlights, group connectors and the pulse, on the main
// 8 x 6 grid: columns at x = 120 c, 118 wide; rows at y 0, 27, 54, 81, 108,
// 134, the first four 26 tall, the last two 25.
#include <cmath>
#include <vector>

#include "Push2_Frame.h"
#include "Text_Test_Fixture.h"

namespace {

constexpr uint16_t WHITE = 0xFFFF, GREEN = 0xE007, RED = 0x1F00, UNTOUCHED = 0x7777;

std::vector<atom> longs(std::initializer_list<long> values) {
    std::vector<atom> v(values.size());
    size_t i = 0;
    for (long x : values) atom_setlong(&v[i++], x);
    return v;
}

}  // namespace

class Text_Highlight : public Text_Test {
protected:
    void SetUp() override {
        Text_Test::SetUp();
        engine->features.has_groups = true;
        blank();
    }
    void blank() {
        uint8_t* buf = frame();
        std::fill(buf, buf + Push2_Frame::BLOCK_BYTES, 0x77);
    }
    void row_one_text_up_to(int last_col) {
        for (int c = 0; c <= last_col; ++c) main_matrix().get_cell(c, 1)->text = "t";
    }
    void groups(std::initializer_list<long> values) {
        std::vector<atom> a = longs(values);
        main_matrix().groups(long(a.size()), a.data());
    }
};

TEST_F(Text_Highlight, TheRowRectangleEndsAtTheLastColumnWithTextInRowOne) {
    Text_Matrix& m = main_matrix();
    row_one_text_up_to(4);
    m.highlight_row = 3;
    m.show_highlight_row = true;
    EXPECT_TRUE(m.draw_highlights(nullptr, false, 1.0f));
    struct Case {
        int x, y;
        uint16_t want;
    } cases[] = {
        {0, 81, GREEN},    {597, 81, GREEN},   {598, 81, UNTOUCHED},  // top line up to the right edge of cell (4, 3)
        {300, 106, GREEN}, {300, 107, UNTOUCHED}, {300, 82, UNTOUCHED},  // bottom line, inside
        {2, 95, GREEN},    {3, 95, UNTOUCHED},  // left side three pixels thick
        {595, 95, GREEN},  {594, 95, UNTOUCHED}, {0, 80, UNTOUCHED},
    };
    for (const Case& k : cases) EXPECT_EQ(value_at(k.x, k.y), k.want) << k.x << "," << k.y;
}

TEST_F(Text_Highlight, NoTextInRowOneMeansNoRowHighlightAndNoPulseDrawing) {
    Text_Matrix& m = main_matrix();
    m.highlight_row = 3;
    m.show_highlight_row = true;
    EXPECT_FALSE(m.draw_highlights(nullptr, false, 1.0f));
    EXPECT_FALSE(m.update_timers_2());
    EXPECT_EQ(value_at(0, 81), UNTOUCHED);
    m.highlight_col = 0;
    m.show_highlight_col = true;
    EXPECT_TRUE(m.update_timers_2());
}

TEST_F(Text_Highlight, TheColumnRunsFromRowOneToTheRowAboveTheFirstBlackBackground) {
    struct Case {
        const char* what;
        int coloured_rows;  // column-0 cells from row 2 on with a non-black background
        int y_last;
    } cases[] = {
        {"all black: row 1 alone", 0, 27 + 26 - 1},
        {"rows 2 and 3 coloured, row 4 black", 2, 81 + 26 - 1},
        {"no black from row 2 on", 4, 134 + 25 - 1},
    };
    for (const Case& k : cases) {
        engine.reset();
        SetUp();
        Text_Matrix& m = main_matrix();
        for (int r = 2; r < 2 + k.coloured_rows; ++r) m.get_cell(0, r)->bg[1] = 0.5f;
        m.highlight_col = 2;
        m.show_highlight_col = true;
        EXPECT_TRUE(m.draw_highlights(nullptr, false, 0.3f)) << k.what;
        EXPECT_EQ(value_at(240, 27), WHITE) << k.what << ": not pulsed";
        EXPECT_EQ(value_at(357, 27), WHITE) << k.what;
        EXPECT_EQ(value_at(359, 27), UNTOUCHED) << k.what;
        EXPECT_EQ(value_at(300, 28), UNTOUCHED) << k.what;
        EXPECT_EQ(value_at(242, k.y_last), WHITE) << k.what;
        EXPECT_EQ(value_at(242, k.y_last + 1), UNTOUCHED) << k.what;
        EXPECT_EQ(value_at(300, k.y_last), WHITE) << k.what;
        EXPECT_EQ(value_at(243, 40), UNTOUCHED) << k.what;
        // The right side: the cell's last two columns and the first one after it.
        EXPECT_EQ(value_at(358, 40), WHITE) << k.what;
        EXPECT_EQ(value_at(356, 40), WHITE) << k.what;
        EXPECT_EQ(value_at(355, 40), UNTOUCHED) << k.what;
        EXPECT_EQ(value_at(241, 26), UNTOUCHED) << k.what << ": row 0 never";
    }
}

TEST_F(Text_Highlight, ConnectorsRunAlongTheTopOfTheGroupAndEndInBlack) {
    Text_Matrix& m = main_matrix();
    groups({2, 3, 0xFF0000, 6, 2, 0x00FF00});
    ASSERT_EQ(m.group_count, 2);
    EXPECT_EQ(m.group_end[0], 5);
    // Group 0 from cell (2, 1) to cell (5, 1): x 240..717, black after 600 + 0.8 * 118.
    struct Case {
        int x, y;
        uint16_t want;
    } cases[] = {
        {240, 27, RED}, {240, 26, RED}, {240, 25, RED}, {240, 28, 0},  {240, 24, UNTOUCHED}, {239, 27, UNTOUCHED},
        {694, 27, RED}, {695, 27, 0},   {717, 25, 0},   {718, 27, UNTOUCHED},
        // Group 1's end column 8 is clamped to 7: to x 957, black after 840 + 94.4.
        {720, 27, GREEN}, {934, 27, GREEN}, {935, 27, 0}, {957, 27, 0}, {958, 27, UNTOUCHED},
    };
    for (const Case& k : cases) EXPECT_EQ(value_at(k.x, k.y), k.want) << k.x << "," << k.y;
    EXPECT_EQ(m.get_num_dirty(), 8) << "the groups row is drawn again";
}

TEST_F(Text_Highlight, TheGroupsKeywordKeepsTheRecordWithinItsEightGroups) {
    Text_Matrix& m = main_matrix();
    groups({0, 4, 0xFFFFFF});
    groups({1, 1, 1, 1});
    EXPECT_EQ(m.group_count, 1);
    EXPECT_EQ(m.group_start[0], 0);
    EXPECT_EQ(m.group_end[0], 4);

    std::vector<long> nine;
    for (long g = 0; g < 9; ++g) nine.insert(nine.end(), {g, 1, 0x0000FF * (g + 1)});
    std::vector<atom> a(nine.size());
    for (size_t i = 0; i < nine.size(); ++i) atom_setlong(&a[i], nine[i]);
    m.groups(long(a.size()), a.data());
    EXPECT_EQ(m.group_count, 8);
    EXPECT_EQ(m.group_start[7], 7);
    EXPECT_EQ(m.group_end[7], 8);

    a.resize(28);
    atom_setfloat(&a[27], 1.5);
    m.groups(long(a.size()), a.data());
    EXPECT_EQ(m.group_count, 8) << "not triples: the stored groups stay";
    EXPECT_EQ(m.group_start[7], 7);

    groups({5, 1, 0, 5, 2147483647, 0});
    EXPECT_EQ(m.group_end[1], 2147483647) << "start + count saturates";
    EXPECT_TRUE(m.draw_group_connectors(nullptr, false));

    engine->features.has_groups = false;
    groups({});
    EXPECT_EQ(m.group_count, 2) << "the keyword needs its feature";
}

TEST_F(Text_Highlight, NoGroupsPaintsTheOldConnectorsOut) {
    Text_Matrix& m = main_matrix();
    groups({2, 3, 0xFF0000});
    groups({});
    EXPECT_EQ(m.group_count, 0);
    EXPECT_EQ(value_at(240, 27), 0);
    EXPECT_EQ(value_at(500, 25), 0);
}

TEST_F(Text_Highlight, WithoutClipColoursConnectorsAreWhite) {
    main_matrix().groups_use_clip_colour = false;
    groups({2, 3, 0xFF0000});
    EXPECT_EQ(value_at(240, 27), WHITE);
}

TEST_F(Text_Highlight, PaintingOutWritesBlackNotTheBackground) {
    Text_Matrix& m = main_matrix();
    row_one_text_up_to(7);
    m.get_cell(0, 2)->bg[0] = 1.0f;
    m.highlight_row = 2;
    m.show_highlight_row = true;
    m.highlight_col = 5;
    m.show_highlight_col = true;
    EXPECT_TRUE(m.draw_highlights(nullptr, true, 1.0f));
    EXPECT_EQ(value_at(0, 54), 0);
    EXPECT_EQ(value_at(601, 40), 0);
    EXPECT_EQ(value_at(10, 60), UNTOUCHED);
}

TEST_F(Text_Highlight, ThePulseFallsInTenthsAndRisesInQuarters) {
    Text_Matrix& m = main_matrix();
    row_one_text_up_to(0);
    m.highlight_row = 0;
    m.show_highlight_row = true;
    m.highlight_row_colour[0] = m.highlight_row_colour[2] = 1.0f;
    const float want[20] = {1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.65f, 0.9f, 1.0f,
                            0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.65f, 0.9f, 1.0f, 0.9f};
    for (int tick = 0; tick < 20; ++tick) {
        m.draw_highlights(nullptr, true, 1.0f);  // painted out between ticks: the pulse draws it back
        EXPECT_TRUE(m.update_timers_2()) << tick;
        EXPECT_NEAR(m.pulse_intensity, want[tick], 1e-6) << tick;
        EXPECT_EQ(value_at(60, 0), Text_Matrix::get_colour(1, 1, 1, m.pulse_intensity, false)) << tick;
        if (std::fabs(want[tick] - 0.5f) < 1e-6f) {
            EXPECT_EQ(value_at(60, 0), 0xEF7B) << "red 15, green 31, blue 15";
        }
    }
    m.pulse_state = 0;
    EXPECT_FALSE(m.update_timers_2());
}

TEST_F(Text_Highlight, TheInstancePulsesItsSlotMatricesAndReportsADrawing) {
    Text_Matrix& m = main_matrix();
    EXPECT_FALSE(instance().update_timers_2());
    EXPECT_FALSE(instance().display_updated);
    m.highlight_col = 1;
    m.show_highlight_col = true;
    EXPECT_TRUE(instance().update_timers_2());
    EXPECT_TRUE(instance().display_updated);
}

TEST_F(Text_Highlight, ARefreshThatDrewAHighlightedRowDrawsTheHighlightOnTop) {
    Text_Matrix& m = main_matrix();
    row_one_text_up_to(3);
    m.highlight_row = 3;
    m.show_highlight_row = true;
    m.get_cell(0, 3)->bg[0] = 1.0f;
    set_text(m, 0, 3, "row");
    m.refresh(false, false, "test");
    EXPECT_EQ(value_at(0, 81), GREEN);
    EXPECT_EQ(value_at(14, 90), RED);
}
