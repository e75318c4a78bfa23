// Where notes land in the "Sequence" grid and how they are painted: column,
// x and width from start and length, lane rows, fill and outline colours by
// velocity, mute and loop.
#include <sstream>
#include <string>
#include <vector>

#include "Note_Test.h"

namespace {

struct Placement {
    float start, len;
    int col, x, width;  // width 0: nothing drawn
};

// A number of beats as text, for a test name ("0.75" becomes "0_75").
std::string beats(float value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

class Note_Placement : public Note_Test, public ::testing::WithParamInterface<Placement> {};

// A one-step note spans one cell pitch (52) less 2 pixels; a note that
// starts between steps lies between their columns.
TEST_P(Note_Placement, StartAndLengthGiveColumnXAndWidth) {
    const Placement p = GetParam();
    show();
    ASSERT_EQ(notes({{40, p.start, p.len, 127, false}}), 1);  // lane row 3
    const Text_Cell* cell = grid().get_note_cell(0, 3);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->col, p.col);
    EXPECT_EQ(cell->x, p.x);
    EXPECT_EQ(cell->y, grid().get_cell(0, 3)->y);
    EXPECT_EQ(cell->h, grid().get_cell(0, 3)->h);
    draw();
    const int y = cell->y + cell->h / 2;
    const uint16_t outline = 0x1F00;  // red
    if (p.width == 0) {
        EXPECT_NE(value_at(p.x, y), outline);
        return;
    }
    EXPECT_EQ(value_at(p.x, y), outline);
    EXPECT_EQ(value_at(p.x, cell->y), outline);
    EXPECT_EQ(value_at(p.x, cell->y + cell->h - 1), outline);
    const int last = std::min(p.x + p.width - 1, 959);
    EXPECT_EQ(value_at(last, y), outline);
    if (p.x + p.width <= 959) {
        EXPECT_NE(value_at(p.x + p.width, y), outline) << "one past the note";
    }
}

INSTANTIATE_TEST_SUITE_P(Sequence, Note_Placement,
                         ::testing::Values(Placement{0.0f, 0.25f, 0, 120, 50},      // one step
                                           Placement{0.75f, 0.25f, 3, 276, 50},     // step 3
                                           Placement{0.8f, 0.25f, 3, 286, 50},      // 20 % of a pitch further
                                           Placement{1.0f, 1.0f, 4, 328, 206},      // one beat: 4 x 52 - 2
                                           Placement{2.0f, 0.0f, 8, 536, 0},        // no length: not drawn
                                           Placement{3.75f, 0.5f, 15, 900, 102}),  // cut at the display edge
                         [](const ::testing::TestParamInfo<Placement>& info) {
                             return Note_Test::case_name("start " + beats(info.param.start) + " length " +
                                                         beats(info.param.len));
                         });

TEST_F(Note_Test, LanesFromTheBottomUpAndOnlyInTheWindow) {
    show();
    EXPECT_EQ(notes({{36, 0.0f, 0.25f, 100, false}, {43, 0.0f, 0.25f, 100, false}}), 2);
    EXPECT_EQ(grid().lane_note_count(7), 1);  // the lowest pitch at the bottom
    EXPECT_EQ(grid().lane_note_count(0), 1);
    // Outside the lanes, at the window's end, before its start: stored, not drawn.
    EXPECT_EQ(notes({{44, 0.0f, 0.25f, 100, false}, {35, 0.0f, 0.25f, 100, false}, {40, 4.0f, 0.25f, 100, false}}), 0);
    EXPECT_EQ(grid().get_live_notes().size(), 5u);
    // Paging forward draws the note that started exactly at the old window's end.
    prop("steps 16 31");
    EXPECT_EQ(grid().lane_note_count(3), 1);
    EXPECT_EQ(grid().get_note_cell(0, 3)->x, GRID_X);
    EXPECT_EQ(out.notes(), (std::vector<std::string>{"note count 1", "note steps_in_view 16 31"}));
}

struct Colour_Case {
    const char* label;
    int vel;
    bool muted;
    bool outside_loop;
    uint16_t fill, outline;
    int r, g, b;  // the fill's pixel fields
};

class Note_Colours : public Note_Test, public ::testing::WithParamInterface<Colour_Case> {};

// Loud notes in the note colour, soft ones paler, muted ones grey; outside
// a shown loop dimmed to grey with a dimmer outline.
TEST_P(Note_Colours, FillAndOutline) {
    const Colour_Case c = GetParam();
    show();
    if (c.outside_loop) {
        prop("loop 0 4");
        prop("show_loop 1");
    }
    ASSERT_EQ(notes({{40, 2.0f, 0.25f, c.vel, c.muted}}), 1);  // step 8, lane row 3
    draw();
    const Text_Cell* cell = grid().get_note_cell(0, 3);
    ASSERT_NE(cell, nullptr);
    const int x = GRID_X + 8 * PITCH_X, y = cell->y + cell->h / 2;
    EXPECT_EQ(value_at(x + 10, y), c.fill) << c.label;
    EXPECT_EQ(value_at(x, y), c.outline) << c.label;
    int r = 0, g = 0, b = 0;
    fields(value_at(x + 10, y), r, g, b);
    EXPECT_EQ(r, c.r) << c.label;
    EXPECT_EQ(g, c.g) << c.label;
    EXPECT_EQ(b, c.b) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Sequence, Note_Colours,
    ::testing::Values(Colour_Case{"velocity 127", 127, false, false, 0x1F00, 0x1F00, 31, 0, 0},
                      Colour_Case{"velocity 64", 64, false, false, 0xFF7B, 0x1F00, 31, 31, 15},
                      Colour_Case{"velocity 0", 0, false, false, 0xFFFF, 0x1F00, 31, 63, 31},
                      Colour_Case{"muted", 127, true, false, 0xEF7B, 0x1F00, 15, 31, 15},
                      Colour_Case{"outside the loop", 127, false, true, 0xC318, 0x8210, 3, 6, 3}),
    [](const ::testing::TestParamInfo<Colour_Case>& info) { return Note_Test::case_name(info.param.label); });

TEST_F(Note_Test, EveryNoteIsGreyWhenTheShownLoopIsEmpty) {
    show();
    prop("show_loop 1");  // loop 0 -> 0
    notes({{40, 0.0f, 0.25f, 127, false}});
    draw();
    const Text_Cell* cell = grid().get_note_cell(0, 3);
    EXPECT_EQ(value_at(GRID_X + 10, cell->y + 2), 0xC318);
    prop("show_loop 0");
    draw();
    EXPECT_EQ(value_at(GRID_X + 10, cell->y + 2), 0x1F00);
}

TEST_F(Note_Test, NoteColourRecoloursNotesAndIgnoresUnknownIndexes) {
    show();
    notes({{40, 0.0f, 0.25f, 127, false}});
    for (const char* bad : {"note_colour 7", "note_colour -1"}) {
        prop(bad);
        EXPECT_EQ(std::vector<float>(grid().note_colour, grid().note_colour + 4),
                  (std::vector<float>{1.0f, 0.0f, 0.0f, 1.0f}))
            << bad;
    }
    prop("note_colour 1");
    draw();
    const Text_Cell* cell = grid().get_note_cell(0, 3);
    EXPECT_EQ(value_at(GRID_X + 10, cell->y + 2), 0xE007);  // green
    EXPECT_EQ(value_at(GRID_X, cell->y + 2), 0xE007);       // and its outline
}

TEST_F(Note_Test, RefreshRepaintsNotesOverARedrawnLaneOnly) {
    show();
    notes({{40, 0.0f, 0.25f, 127, false}, {36, 0.0f, 0.25f, 127, false}});
    draw();
    // A grid cell of lane 3 is redrawn: its notes come back over it.
    Text_Cell* cell = grid().get_cell(0, 3);
    cell->bg[2] = 1.0f;
    cell->dirty = true;
    EXPECT_EQ(grid().refresh(false, false, "test"), 1);
    EXPECT_EQ(value_at(GRID_X + 10, cell->y + 2), 0x1F00);
    EXPECT_FALSE(grid().get_note_cell(0, 7)->dirty);
    // Nothing dirty: nothing drawn.
    EXPECT_EQ(grid().refresh(false, false, "test"), 0);
}

TEST_F(Note_Test, UnderTheUpdateLockOnlyAForcedRefreshDraws) {
    show();
    instance().update(Lumadeck_Instance::LOCK);
    notes({{40, 0.0f, 0.25f, 127, false}});
    EXPECT_EQ(grid().refresh(false, false, "test"), 0);
    EXPECT_TRUE(grid().get_note_cell(0, 3)->dirty);
    EXPECT_TRUE(instance().update(Lumadeck_Instance::UNLOCK));  // a forced refresh
    EXPECT_FALSE(grid().get_note_cell(0, 3)->dirty);
    EXPECT_EQ(value_at(GRID_X + 10, grid().get_note_cell(0, 3)->y + 2), 0x1F00);
}

TEST_F(Note_Test, NoteListsOfWrongLengthAreIgnoredWhole) {
    show();
    EXPECT_EQ(grid().note(words("60 0. 0.25 100"), false), 0);
    EXPECT_EQ(grid().note(words("60 0. 0.25 100 0 61"), false), 0);
    EXPECT_TRUE(grid().get_live_notes().empty());
    EXPECT_EQ(grid().notes_updated, 0);
    // Two notes in one list, the second muted; with a slot first.
    EXPECT_EQ(grid().note(words("1 36 0. 0.25 100 0 37 1. 0.5 90 1"), true), 2);
    ASSERT_EQ(grid().get_live_notes().size(), 2u);
    EXPECT_TRUE(grid().get_live_notes()[1].muted);
    EXPECT_FLOAT_EQ(grid().get_live_notes()[1].len, 0.5f);
    EXPECT_EQ(grid().notes_updated, 1);
}

TEST_F(Note_Test, ClearNotesEmptiesTheMatrixAndKeepsTheOldStarts) {
    show();
    notes({{38, 0.5f, 0.25f, 100, false}, {36, 0.0f, 0.25f, 100, false}, {37, 0.5f, 0.25f, 100, false}});
    grid().clear_notes(true, false);
    EXPECT_TRUE(grid().get_live_notes().empty());
    EXPECT_EQ(grid().lane_note_count(7), 0);
    // By start, and in order of arrival within one start.
    EXPECT_EQ(grid().old_step_notes, (Note_Matrix::Step_Notes{{0.0f, 36}, {0.5f, 38}, {0.5f, 37}}));
}

}  // namespace
