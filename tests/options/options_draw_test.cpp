// The option area of the app menu: which cells of rows 2 and 3 a page
// writes, in which colours.
#include <algorithm>

#include "apps/Option_Area.h"
#include "Options_Fixture.h"
#include "text/Text_Matrix.h"

namespace {

using Colour = std::vector<float>;
// Expected backgrounds as RGBA floats, compared component by component with a cell's four bg
// values. RED is also what prime() paints, so a RED result cannot tell a cell drawn red from one
// left as primed.
const Colour GREEN{0.2f, 1.0f, 0.2f, 1.0f}, GREY{0.2f, 0.2f, 0.2f, 1.0f}, YELLOW{1.0f, 1.0f, 0.0f, 1.0f},
    CYAN{0.2f, 1.0f, 1.0f, 1.0f}, BLUE{0.0f, 0.0f, 1.0f, 1.0f}, BLACK{0.0f, 0.0f, 0.0f, 1.0f},
    RED{1.0f, 0.0f, 0.0f, 1.0f};
// The footer text: prime() writes it into cell (7, 2), the same string is handed to every
// Option_Area, and tests check that drawing keeps it there.
const char VERSION[] = "V1.2.2";

}  // namespace

class Options_Draw : public Options_Test {
protected:
    // Each test starts from the text-mode engine of the base fixture, an 8-column by 4-row menu
    // matrix and primed option rows.
    void SetUp() override {
        Options_Test::SetUp();
        menu = std::make_unique<Text_Matrix>(&instance(), "AppMenu", false, 8, 4, 1, 0, 0, 2, 1);
        prime();
    }
    // Content the option area must overwrite or keep.
    void prime() {
        // Every cell of rows 2 and 3 gets "old" on red with dirty cleared, so a cell the area
        // wrote shows new text or colour, or dirty set, and one it skipped still reads "old".
        for (int c = 0; c < 8; ++c) {
            for (int r = 2; r < 4; ++r) paint(c, r, "old", RED);
        }
        // The version goes in after the loop, over the "old" of column 7 row 2, and keeps the
        // primed red background.
        menu->get_cell(7, 2)->text = VERSION;
    }
    // Clearing dirty here means only a draw call can set it, which is what the dirty check on the
    // label row relies on.
    void paint(int c, int r, const char* text, const Colour& bg) {
        Text_Cell& cell = *menu->get_cell(c, r);
        cell.text = text;
        std::copy(bg.begin(), bg.end(), cell.bg);
        cell.dirty = false;
    }
    std::string text(int c, int r) { return menu->get_cell(c, r)->text; }
    // Reads back exactly four floats, matching the size of the Colour constants.
    Colour bg(int c, int r) {
        const float* b = menu->get_cell(c, r)->bg;
        return Colour(b, b + 4);
    }
    bool dirty(int c, int r) { return menu->get_cell(c, r)->dirty; }

    // A page of one slot (after the page button) drawn in the column.
    Instance_Options::Page one_slot(const AtomList& entry_message, int column) {
        // Only entry 1 is kept, the first slot after the page button. The page is then refilled
        // with `column` filler triggers and the slot appended, so it lands at index `column`. For
        // column 3 the fillers sit at 0, 1 and 2 and the slot at 3.
        Instance_Options o(nullptr, engine.get());
        o.add_options(entry_message);
        Instance_Options::Page page = o.current();
        Option slot = page.at(1);
        page.assign(size_t(column), Option("<filler>", OptionType::Trigger, 0, {}));
        page.push_back(slot);
        return page;
    }

    std::unique_ptr<Text_Matrix> menu;
};

TEST_F(Options_Draw, PageZeroWithAToggleAndACycle) {
    Instance_Options o(nullptr, engine.get());
    o.add_options(atoms({0, "P", 0, 0, "Mute", 0, 1, "Mode", 3, 0, "a b c"}));
    // Column 0 draws the page button as "Page" on blue whatever its label in the message; with -1
    // as the page argument its number reads 1.
    Option_Area(*menu, VERSION).draw_page(o.current(), -1);
    EXPECT_EQ(text(0, 2), "Page");
    EXPECT_EQ(bg(0, 2), BLUE);
    EXPECT_EQ(text(0, 3), "1");
    EXPECT_EQ(text(1, 2), "Mute");
    EXPECT_EQ(bg(1, 2), GREEN);
    EXPECT_EQ(text(1, 3), "");
    EXPECT_EQ(bg(1, 3), BLACK);
    EXPECT_EQ(text(2, 2), "Mode");
    EXPECT_EQ(bg(2, 2), GREEN);
    EXPECT_EQ(text(2, 3), "a");
    // Columns without a slot are blanked; the footer keeps its version text.
    for (int c = 3; c < 8; ++c) {
        if (c != 7) {
            EXPECT_EQ(text(c, 2), "") << c;
            EXPECT_EQ(bg(c, 2), BLACK) << c;
        }
        EXPECT_EQ(text(c, 3), "") << c;
        EXPECT_EQ(bg(c, 3), BLACK) << c;
    }
    EXPECT_EQ(text(7, 2), VERSION);
    EXPECT_EQ(bg(7, 2), RED);
}

// One expected drawing per option type. The message passes through one_slot, so the slot is drawn
// alone in column 3.
struct Type_Case {
    const char* what;
    AtomList message;
    const char* label;
    Colour label_bg;
    const char* value;   // row 3
    Colour value_bg;
};

// The cases cover types 0 to 7 and one above. Out-of-range cycle values show nothing, and type 4
// greys its label only for "Off" spelt with a capital. Types 6 and 7 take a headings list and show
// a heading as the label; a type above 7 gets its label on red.
TEST_F(Options_Draw, EachTypeColoursItsLabelAndFillsRowThree) {
    const std::vector<Type_Case> cases = {
        {"toggle on", atoms({0, "P", 0, 0, "T", 0, 1}), "T", GREEN, "", BLACK},
        {"toggle off", atoms({0, "P", 0, 0, "T", 0, 0}), "T", GREY, "", BLACK},
        {"trigger: no value", atoms({0, "P", 0, 0, "Go", 1, 0}), "Go", YELLOW, "", BLACK},
        {"cyan toggle on", atoms({0, "P", 0, 0, "C", 2, 1}), "C", CYAN, "", BLACK},
        {"cyan toggle off", atoms({0, "P", 0, 0, "C", 2, 0}), "C", GREY, "", BLACK},
        {"cycle showing Off", atoms({0, "P", 0, 0, "M", 3, 0, "Off On"}), "M", GREEN, "Off", BLACK},
        {"cycle with off showing Off", atoms({0, "P", 0, 0, "M", 4, 0, "Off On"}), "M", GREY, "Off", BLACK},
        {"cycle with off showing On", atoms({0, "P", 0, 0, "M", 4, 1, "Off On"}), "M", GREEN, "On", BLACK},
        {"cycle with off showing off in lower case", atoms({0, "P", 0, 0, "M", 4, 0, "off"}), "M", GREEN, "off", BLACK},
        {"cycle past its values", atoms({0, "P", 0, 0, "M", 3, 7, "a b"}), "M", GREEN, "", BLACK},
        {"cycle before its values", atoms({0, "P", 0, 0, "M", 3, -1, "a b"}), "M", GREEN, "", BLACK},
        {"headed cycle", atoms({0, "P", 0, 0, "S", 6, 0, "Major Minor", "Off C"}), "Major", GREY, "Off", BLACK},
        {"other headed cycle", atoms({0, "P", 0, 0, "S", 7, 1, "Major", "Off C"}), "Major", GREEN, "C", BLACK},
        {"headed cycle without headings", atoms({0, "P", 0, 0, "S", 6, 1, "", "a b"}), "", GREEN, "b", BLACK},
        {"page button", atoms({0, "P", 0, 0, "Next", 5, 0}), "Next", BLUE, "1", RED},
        {"type above 7", atoms({0, "P", 0, 0, "Odd", 12, 0}), "Odd", RED, "", BLACK},
    };
    for (const Type_Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Primed again per case, because the previous case drew into column 3.
        prime();
        const int column = 3;
        // Neighbours 2 and 4 keep their primed "old", which is how the checks below see that only
        // one column was drawn.
        Option_Area(*menu, VERSION).draw_option(one_slot(c.message, column), column, -1);
        EXPECT_EQ(text(column, 2), c.label);
        EXPECT_EQ(bg(column, 2), c.label_bg);
        EXPECT_TRUE(dirty(column, 2));
        EXPECT_EQ(text(column, 3), c.value);
        EXPECT_EQ(bg(column, 3), c.value_bg);
        EXPECT_EQ(text(column - 1, 2), "old") << "one slot draws one column";
        EXPECT_EQ(text(column + 1, 2), "old") << "one slot draws one column";
    }
}

// In column 7, with 3 as the last argument, most types leave the version on red in row 2 and put
// the slot's name in row 3 in the type's colour. Only the cycle overwrites the version with its
// label.
TEST_F(Options_Draw, TheFooterColumnSharesItsLastCell) {
    struct Footer_Case {
        const char* what;
        AtomList message;
        const char* row2;
        Colour row2_bg;
        const char* row3;
        Colour row3_bg;
    };
    const std::vector<Footer_Case> cases = {
        {"toggle: name on black", atoms({0, "P", 0, 0, "T", 0, 1}), VERSION, RED, "T", BLACK},
        {"cyan toggle: name on black", atoms({0, "P", 0, 0, "C", 2, 1}), VERSION, RED, "C", BLACK},
        {"trigger: name on yellow", atoms({0, "P", 0, 0, "Go", 1, 0}), VERSION, RED, "Go", YELLOW},
        {"page button: name on blue, no number", atoms({0, "P", 0, 0, "Next", 5, 0}), VERSION, RED, "Next", BLUE},
        {"cycle: label over the version", atoms({0, "P", 0, 0, "M", 3, 1, "a b"}), "M", GREEN, "b", BLACK},
        {"type above 7: name on black", atoms({0, "P", 0, 0, "Odd", 9, 0}), VERSION, RED, "Odd", BLACK},
    };
    for (const Footer_Case& c : cases) {
        SCOPED_TRACE(c.what);
        prime();
        Option_Area(*menu, VERSION).draw_option(one_slot(c.message, 7), 7, 3);
        EXPECT_EQ(text(7, 2), c.row2);
        EXPECT_EQ(bg(7, 2), c.row2_bg);
        EXPECT_EQ(text(7, 3), c.row3);
        EXPECT_EQ(bg(7, 3), c.row3_bg);
    }
}

TEST_F(Options_Draw, APageButtonShowsThePageNumberItIsGiven) {
    Instance_Options o(nullptr, engine.get());
    o.add_options(atoms({0, "P", 0, 0}));
    o.add_options(atoms({1, "P", 0, 0}));
    Option_Area area(*menu, VERSION);
    // Pressing the page button moves to the next page; with two pages the second press wraps back,
    // so the number goes 2, then 1.
    ASSERT_EQ(o.press(0), Instance_Options::PRESS_PAGE);
    area.draw_page(o.current(), o.current_page);
    EXPECT_EQ(text(0, 3), "2");
    ASSERT_EQ(o.press(0), Instance_Options::PRESS_PAGE);
    area.draw_page(o.current(), o.current_page);
    EXPECT_EQ(text(0, 3), "1");
    // The number shown comes from the argument, not from the options, so the largest page index
    // can be drawn directly.
    area.draw_page(o.current(), Instance_Options::MAX_PAGES - 1);
    EXPECT_EQ(text(0, 3), "999");
}

TEST_F(Options_Draw, OnlyTheFirstEightSlotsAreDrawn) {
    Instance_Options o(nullptr, engine.get());
    // A page of nine triggers: draw_page fills only columns 0 to 7, and draw_option with column 8
    // or -1 draws nothing anywhere.
    o.add_options(atoms({-1, "a", 1, 0, "b", 1, 0, "c", 1, 0, "d", 1, 0, "e", 1, 0, "f", 1, 0, "g", 1, 0, "h", 1, 0,
                         "Ninth", 1, 0}));
    Option_Area area(*menu, VERSION);
    area.draw_page(o.current(), -1);
    EXPECT_EQ(text(7, 3), "h");
    area.draw_option(o.current(), 8, -1);
    area.draw_option(o.current(), -1, -1);
    for (int c = 0; c < 8; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NE(text(c, r), "Ninth");
}

TEST_F(Options_Draw, EmptySlotsAndAMissingPageBlankTheArea) {
    Instance_Options o(nullptr, engine.get());
    // A slot labelled "<empty>" draws as a blank cell on black, with nothing in row 3.
    o.add_options(atoms({0, "P", 0, 0, "<empty>", 0, 0}));
    Option_Area area(*menu, VERSION);
    area.draw_page(o.current(), -1);
    EXPECT_EQ(text(1, 2), "");
    EXPECT_EQ(bg(1, 2), BLACK);
    area.draw_option(o.current(), 1, -1);
    EXPECT_EQ(text(1, 3), "");

    // With no page left, draw_page blanks columns 0 to 6 of both rows, keeps the footer version
    // and reports no error.
    o.clear();
    area.draw_page(o.current(), -1);
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(text(c, 2), "") << c;
        EXPECT_EQ(text(c, 3), "") << c;
    }
    EXPECT_EQ(text(7, 2), VERSION);
    EXPECT_EQ(all_errors(), 0);
}
