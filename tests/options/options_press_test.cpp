// Presses, value changes, page changes and the page descriptions.
#include <climits>

#include "Options_Fixture.h"

namespace {

// A slot pressed repeatedly on a one-page message; results holds each press's return value and
// labels the label read after it.
struct Press_Case {
    const char* what;
    AtomList message;  // page 0: slot 0 is the page button
    int slot;
    std::vector<int> results;       // of successive presses
    std::vector<std::string> labels;  // the slot's label after each press
};

// A toggle flips between 0 and 1, a trigger returns 1 and keeps its value, cycles add 1 and wrap
// at the number of values (a b c: 1, 2, 0, 1), and one without values stays at 0. Headed cycles
// return the value and, on wrapping, move the label to the next heading; the type 7 case starts at
// value 1, so its first press already wraps, turning A into B. Empty slots, types below -1 or
// above 7 and slots not on the page return -1.
std::vector<Press_Case> press_cases() {
    return {
        {"a toggle that starts off", atoms({0, "P", 0, 0, "Mute", 0, 0}), 1, {1, 0, 1}, {"Mute", "Mute", "Mute"}},
        {"a cyan toggle that starts on", atoms({0, "P", 0, 0, "Solo", 2, 1}), 1, {0, 1}, {"Solo", "Solo"}},
        {"a trigger keeps its value", atoms({0, "P", 0, 0, "Go", 1, 0}), 1, {1, 1}, {"Go", "Go"}},
        {"a cycle wraps", atoms({0, "P", 0, 0, "Mode", 3, 0, "a b c"}), 1, {1, 2, 0, 1}, {"Mode", "Mode", "Mode", "Mode"}},
        {"a cycle with off", atoms({0, "P", 0, 0, "Sync", 4, 1, "Off On"}), 1, {0, 1}, {"Sync", "Sync"}},
        {"a cycle without values stays at 0", atoms({0, "P", 0, 0, "None", 3, 0, ""}), 1, {0, 0}, {"None", "None"}},
        {"a headed cycle moves to the next heading on wrapping",
         atoms({0, "P", 0, 0, "Scale", 6, 0, "Major Minor", "C D"}),
         1,
         {1, 0, 1, 0},
         {"Major", "Minor", "Minor", "Major"}},
        {"the other headed cycle",
         atoms({0, "P", 0, 0, "Scale", 7, 1, "A B C", "x y"}),
         1,
         {0, 1, 0, 1, 0},
         {"B", "B", "C", "C", "A"}},
        {"a headed cycle without headings", atoms({0, "P", 0, 0, "H", 6, 0, "", "x y"}), 1, {1, 0}, {"", ""}},
        {"an empty slot", atoms({0, "P", 0, 0, "<empty>", 0, 3}), 1, {-1, -1}, {"", ""}},
        {"a type above 7", atoms({0, "P", 0, 0, "Odd", 8, 3}), 1, {-1}, {"Odd"}},
        {"a type below -1", atoms({0, "P", 0, 0, "Odd", -3, 3}), 1, {-1}, {"Odd"}},
        {"a slot beyond the page", atoms({0, "P", 0, 0}), 1, {-1}, {}},
        {"a negative slot", atoms({0, "P", 0, 0}), -1, {-1}, {}},
    };
}

}  // namespace

class Options_Press : public Options_Test {};

TEST_F(Options_Press, EachTypeAnswersPressesAsItShould) {
    for (const Press_Case& c : press_cases()) {
        SCOPED_TRACE(c.what);
        Instance_Options o(nullptr, engine.get());
        o.add_options(c.message);
        for (size_t i = 0; i < c.results.size(); ++i) {
            EXPECT_EQ(o.press(c.slot), c.results[i]) << "press " << i;
            // Labels are checked only while labels has entries, so the cases with slots off the
            // page never index current().
            if (i < c.labels.size()) {
                EXPECT_EQ(o.current()[size_t(c.slot)].label(), c.labels[i]) << "press " << i;
            }
        }
        // No press on a slot other than the page button moves the page.
        EXPECT_EQ(o.current_page, 0);
    }
}

TEST_F(Options_Press, PageZeroWithAToggleAndACycle) {
    Instance_Options o(nullptr, engine.get());
    o.add_options(atoms({0, "P", 0, 0, "Mute", 0, 1, "Mode", 3, 0, "a b c"}));
    // get_val reads the current page's slot by index; a cycle at value 0 shows its first value.
    EXPECT_EQ(o.get_val(1), 1);
    EXPECT_EQ(o.current()[2].value_text(), "a");
    EXPECT_EQ(o.press(2), 1);
    EXPECT_EQ(o.press(2), 2);
    EXPECT_EQ(o.press(2), 0);
    EXPECT_EQ(o.press(1), 0);
    EXPECT_EQ(o.get_val(1), 0);
}

TEST_F(Options_Press, ThePageButtonTurnsThroughThePagesInUse) {
    Instance_Options o(nullptr, engine.get());
    o.add_options(atoms({0, "P", 0, 0, "A", 0, 0}));
    o.add_options(atoms({1, "P", 0, 0, "B", 1, 0}));
    o.add_options(atoms({2, "P", 0, 0}));
    // Pages 0, 1 and 2 are all in use, so each press of slot 0 returns PRESS_PAGE and moves to the
    // next, wrapping from 2 to 0; four presses end on page 1.
    for (int expected : {1, 2, 0, 1}) {
        EXPECT_EQ(o.press(0), Instance_Options::PRESS_PAGE);
        EXPECT_EQ(o.current_page, expected);
    }
    EXPECT_EQ(o.current()[1].name, "B");
    // Slots of other pages are out of reach.
    EXPECT_EQ(o.press(2), -1);
}

TEST_F(Options_Press, APageButtonWithoutPagesInUseGoesToPageZero) {
    Instance_Options o(nullptr, engine.get());
    // Page -1 added a page button to page 0 without counting it, so with page_count 0 a press
    // lands on page 0 again.
    o.add_options(atoms({-1, "Next", 5, 0}));
    ASSERT_EQ(o.page_count, 0);
    EXPECT_EQ(o.press(0), Instance_Options::PRESS_PAGE);
    EXPECT_EQ(o.current_page, 0);
}

TEST_F(Options_Press, APageThatNoLongerExistsIsEmpty) {
    Instance_Options o(nullptr, engine.get());
    o.add_options(atoms({0, "P", 0, 0}));
    o.add_options(atoms({1, "P", 0, 0, "T", 0, 1}));
    ASSERT_TRUE(o.set_page(1));
    // clear leaves current_page at 1 with no pages, so every slot, even 0, is missing and the
    // description of the current page lists nothing.
    o.clear();
    for (int slot : {0, 1, 7}) {
        EXPECT_EQ(o.press(slot), -1);
        EXPECT_EQ(o.get_val(slot), -1);
    }
    EXPECT_EQ(o.to_string(-1), "Options: Page: -1: ");
}

TEST_F(Options_Press, SlotsFarOutsideThePageDoNothing) {
    Instance_Options o(nullptr, engine.get());
    o.add_options(atoms({0, "P", 0, 0, "T", 0, 0}));
    // 2^32, and LONG_MIN on a 64-bit long, have zero low 32 bits, so narrowing them to int would
    // reach slot 0, the page button; current_page staying 0 shows no press got there.
    for (t_atom_long slot : {t_atom_long(-1), t_atom_long(2), t_atom_long(1) << 32, t_atom_long(LONG_MIN)}) {
        EXPECT_EQ(o.press(slot), -1) << slot;
        EXPECT_EQ(o.get_val(slot), -1) << slot;
    }
    EXPECT_EQ(o.get_val(0), 0) << "the page button keeps its init value";
    EXPECT_EQ(o.current_page, 0);
}

TEST_F(Options_Press, ANinthSlotCanBePressedAndSet) {
    Instance_Options o(nullptr, engine.get());
    // The page holds nine slots, the page button and eight named toggles; slot 8 answers both a
    // press and set_val by name.
    o.add_options(atoms({0, "P", 0, 0, "a", 0, 0, "b", 0, 0, "c", 0, 0, "d", 0, 0, "e", 0, 0, "f", 0, 0, "g", 0, 0,
                         "Ninth", 0, 0}));
    ASSERT_EQ(o.current().size(), 9u);
    EXPECT_EQ(o.press(8), 1);
    EXPECT_TRUE(o.set_val("Ninth", 0));
    EXPECT_EQ(o.get_val(8), 0);
}

TEST_F(Options_Press, ValuesSetFarOutOfRangeWrapWithoutOverflow) {
    Instance_Options o(nullptr, engine.get());
    o.add_options(atoms({0, "P", 0, 0, "Mode", 3, 0, "a b", "Scale", 6, 0, "A B", "x"}));
    // Mode has two values, so INT_MAX is out of range and shows no value text; a press from
    // INT_MAX gives 0 rather than overflowing, while from INT_MIN it only adds 1. Scale pressed
    // from INT_MAX wraps too and moves to heading 1.
    ASSERT_TRUE(o.set_val("Mode", INT_MAX));
    EXPECT_EQ(o.current()[1].value_text(), "");
    EXPECT_EQ(o.press(1), 0);
    ASSERT_TRUE(o.set_val("Mode", INT_MIN));
    EXPECT_EQ(o.press(1), INT_MIN + 1);
    ASSERT_TRUE(o.set_val("Scale", INT_MAX));
    EXPECT_EQ(o.press(2), 0);
    EXPECT_EQ(o.current()[2].heading, 1);
}

TEST_F(Options_Press, SetValChangesTheFirstSlotFoundByNameOrHeading) {
    Instance_Options o(nullptr, engine.get());
    o.add_options(atoms({0, "P", 0, 0, "Dup", 0, 0, "Scale", 6, 0, "Major Minor", "C D E"}));
    o.add_options(atoms({1, "P", 0, 0, "Dup", 0, 0}));
    // Dup exists on pages 0 and 1, and set_val changes only the first found, page 0's. Three
    // presses leave Scale at value 0 under heading 1 (Minor), yet naming heading Major still finds
    // it, sets value 2 and leaves the heading at 1.
    ASSERT_EQ(o.press(2), 1);
    ASSERT_EQ(o.press(2), 2);
    ASSERT_EQ(o.press(2), 0);  // heading 1
    EXPECT_TRUE(o.set_val(atoms({"Dup", 1})));
    EXPECT_EQ(o.pages[0][1].val, 1);
    EXPECT_EQ(o.pages[1][1].val, 0);
    EXPECT_TRUE(o.set_val(atoms({"Major", 2})));
    EXPECT_EQ(o.pages[0][2].val, 2);
    EXPECT_EQ(o.pages[0][2].heading, 1);
    EXPECT_EQ(all_errors(), 0);
}

TEST_F(Options_Press, SetValRefusesWhatNamesNoSlot) {
    Instance_Options o(nullptr, engine.get());
    o.add_options(atoms({0, "P", 0, 0, "<empty>", 0, 0, "T", 0, 0}));
    // An unknown name logs one error; a number in the name's place finds nothing either and leaves
    // the empty slot's value alone.
    EXPECT_FALSE(o.set_val(atoms({"Nothing", 1})));
    EXPECT_EQ(errors("Invalid option: Nothing"), 1);
    // An empty slot has no name: a number in the name's place finds nothing.
    EXPECT_FALSE(o.set_val(atoms({5, 1})));
    EXPECT_EQ(o.pages[0][1].val, 0);
    out.clear();
    EXPECT_FALSE(o.set_val(atoms({"T"})));
    EXPECT_FALSE(o.set_val(atoms({"T", 1, 2})));
    EXPECT_FALSE(o.set_val(atoms({})));
    EXPECT_EQ(all_errors(), 0) << "a wrong count is refused without a message";
    // A value beyond the int range is refused with an error and leaves T's value at 0.
    EXPECT_FALSE(o.set_val(atoms({"T", 1L << 33})));
    EXPECT_EQ(errors("set_val: Invalid value: 8589934592"), 1);
    EXPECT_EQ(o.get_val(2), 0);
}

TEST_F(Options_Press, SetValSearchesOnlyThePagesInUse) {
    Instance_Options o(nullptr, engine.get());
    // T sits on page 0, but page -1 left page_count at 0, so the search over pages in use finds no
    // slot.
    o.add_options(atoms({-1, "T", 0, 0}));
    ASSERT_EQ(o.page_count, 0);
    EXPECT_FALSE(o.set_val("T", 1));
    EXPECT_EQ(errors("Invalid option: T"), 1);
}

TEST_F(Options_Press, SetPageAcceptsOnlyPagesInUse) {
    Instance_Options o(nullptr, engine.get());
    // Page 1 makes page_count 2. Page 2 is then refused silently, -1 with an error, and 2^40
    // without changing current_page.
    o.add_options(atoms({1, "P", 0, 0}));
    EXPECT_TRUE(o.set_page(1));
    EXPECT_EQ(o.current_page, 1);
    EXPECT_FALSE(o.set_page(2));
    EXPECT_EQ(all_errors(), 0);
    EXPECT_FALSE(o.set_page(-1));
    EXPECT_EQ(errors("set_page: Invalid page: -1"), 1);
    EXPECT_FALSE(o.set_page(t_atom_long(1) << 40));
    EXPECT_EQ(o.current_page, 1);
}

TEST_F(Options_Press, PagesDescribeTheirSlots) {
    Instance_Options o(nullptr, engine.get());
    // Descriptions list each slot with name, type and value; cycles add the number of values,
    // headed cycles the heading and heading count, and type 9 gets only the basic fields.
    o.add_options(atoms({0, "P", 0, 0, "Mode", 4, 1, "Off On", "Scale", 6, 0, "Major Minor", "C D E", "Odd", 9, 2}));
    o.add_options(atoms({1, "P", 0, 0}));
    const std::string page0 =
        "Options: Page: 0: slot 0: Page, type: 5, val: 0; slot 1: Mode, type: 4, val: 1, num options: 2; "
        "slot 2: Scale, type: 6, heading: 0, val: 0, num headings: 2, num options: 3; slot 3: Odd, type: 9, val: 2; ";
    EXPECT_EQ(o.to_string(0), page0);
    // to_string(-1) describes the current page with the same slots but headed -1; a page not in
    // pages gives only its header.
    EXPECT_EQ(o.to_string(-1), "Options: Page: -1: " + page0.substr(std::string("Options: Page: 0: ").size()));
    EXPECT_EQ(o.to_string(5), "Options: Page: 5: ");
    // dump logs a summary line and then one description for each page in pages.
    o.dump();
    const std::vector<std::string> info = out.at("info");
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(info[0], "Options: pages: 2, current_page: 0");
    EXPECT_EQ(info[1], page0);
    EXPECT_EQ(info[2], "Options: Page: 1: slot 0: Page, type: 5, val: 0; ");
}
