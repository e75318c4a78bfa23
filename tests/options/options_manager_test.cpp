// The option messages as the instance manager handles them: options,
// set_option_val and option presses, the `option` messages the active app
// receives, and the option area of the app menu they redraw.
#include <list>

#include "Fake_App.h"
#include "apps/Instance_Manager.h"
#include "engine/Lumadeck_Instance.h"
#include "MAXEnv.h"
#include "Options_Fixture.h"
#include "text/Text_Matrix.h"
#include "Stand_In_Rasteriser.h"

namespace {

using Texts = std::vector<std::string>;

// Collects, in arrival order, the app's recorded messages whose text begins with prefix;
// compare(0, n, prefix) == 0 is a prefix test, so any longer word that starts with the same
// letters matches too.
Texts received(const Fake_App& app, const std::string& prefix) {
    Texts out;
    for (const std::string& m : app.out.messages())
        if (m.compare(0, prefix.size(), prefix) == 0) out.push_back(m);
    return out;
}

}  // namespace

// Each test starts with a fresh manager that has Alpha and Bravo registered, Alpha selected as the
// active app, and every recorder emptied, so expectations see only the test's own traffic.
class Options_Manager : public ::testing::Test {
protected:
    void SetUp() override {
        manager = std::make_unique<Instance_Manager>(nullptr, &manager_out);
        // The manager is given to set_instance before any app is added, and TearDown destroys it
        // only after the apps.
        Instance_Manager::set_instance(manager.get());
        alpha = &add("Alpha");
        bravo = &add("Bravo");
        // Selecting Alpha must succeed: the presses and redraws below go to whichever app is
        // active, and Bravo stays inactive until a test selects it.
        ASSERT_TRUE(manager->select("Alpha", false, true));
        // Registration and selection leave messages behind; clearing them keeps counts such as a
        // single expected error exact.
        clear_all();
    }
    void TearDown() override {
        apps.clear();
        manager.reset();
    }

    // The apps live in a std::list, whose elements never move when more are added, so the pointer
    // handed to the manager and the alpha and bravo pointers stay valid until TearDown.
    Fake_App& add(const std::string& name) {
        apps.emplace_back(name);
        EXPECT_TRUE(manager->add(name, "1.0", &apps.back()));
        return apps.back();
    }
    void clear_all() {
        for (Fake_App& a : apps) a.out.clear();
        manager_out.clear();
    }
    // Reads matrix 0 of the menu by column and row. As the tests use it, row 2 holds a slot's
    // label and row 3 its value, column n shows slot n, column 0's value row shows the page number
    // and column 7 is the footer.
    Text_Cell& cell(int col, int row) { return *manager->menu()->get_matrix(0)->get_cell(col, row); }
    std::string text(int col, int row) { return cell(col, row).text; }
    // Compares the three background channels with ==, so an expected colour must match exactly,
    // with no tolerance.
    bool bg_is(int col, int row, float r, float g, float b) {
        const float* bg = cell(col, row).bg;
        return bg[0] == r && bg[1] == g && bg[2] == b;
    }
    // Sends an options list in the app's name, the way the app itself would.
    bool options(Fake_App& app, const AtomList& list) { return manager->options(app.name, list); }

    Stand_In_Rasteriser raster{Text_Ink::None};  // text stays blank; FreeType again after the apps
    Recording_Output manager_out;
    std::unique_ptr<Instance_Manager> manager;
    std::list<Fake_App> apps;
    Fake_App* alpha = nullptr;
    Fake_App* bravo = nullptr;
};

// The message lays out page 0 as: slot 0 the page button, 1 Mute (toggle, off), 2 Mode (cycle a b
// c), 3 Go (trigger), 4 Scale (headed cycle, headings Major Minor, values C D, value 1), so column
// 4 shows Major over D.
TEST_F(Options_Manager, PressesSendTheLabelAndValueToTheActiveApp) {
    ASSERT_TRUE(options(*alpha, atoms({0, "P", 0, 0, "Mute", 0, 0, "Mode", 3, 0, "a b c", "Go", 1, 0, "Scale", 6, 1,
                                       "Major Minor", "C D"})));
    EXPECT_EQ(text(1, 2), "Mute");
    EXPECT_TRUE(bg_is(1, 2, 0.2f, 0.2f, 0.2f));
    EXPECT_EQ(text(2, 3), "a");
    EXPECT_EQ(text(4, 2), "Major");
    EXPECT_EQ(text(4, 3), "D");

    // The sender's name does not matter: the press goes to the active app.
    for (int slot : {1, 2, 2, 2, 3, 4, 4, 4}) EXPECT_TRUE(manager->option("Bravo", slot));
    // Each press is reported as option, the slot's label after the press and its new value. Mode
    // goes 1, 2, then wraps to 0; Scale starts at value 1, so its first press wraps to 0 and moves
    // the heading to Minor, the next gives Minor 1, and the third wraps back to Major 0.
    EXPECT_EQ(received(*alpha, "option"), (Texts{"option Mute 1", "option Mode 1", "option Mode 2", "option Mode 0",
                                                 "option Go 1", "option Minor 0", "option Minor 1", "option Major 0"}));
    EXPECT_TRUE(received(*bravo, "option").empty());
    EXPECT_TRUE(bg_is(1, 2, 0.2f, 1.0f, 0.2f)) << "the toggle is on";
    EXPECT_EQ(text(2, 3), "a");
    // After its press the trigger's label cell is yellow.
    EXPECT_TRUE(bg_is(3, 2, 1.0f, 1.0f, 0.0f));
    EXPECT_EQ(text(4, 2), "Major");
    // Scale ended at value 0, so its value row shows the first value again.
    EXPECT_EQ(text(4, 3), "C");
    EXPECT_EQ(alpha->out.at("err"), Texts{});
}

// Slot 1 is empty and slot 2 has type 9, which no press handles; slot 3 lies past the page's last
// slot, and -1 and 2^40 are far outside it. Slot 0, the page button, is left alone because
// pressing it would succeed.
TEST_F(Options_Manager, PressesThatDoNothingSendNothing) {
    ASSERT_TRUE(options(*alpha, atoms({0, "P", 0, 0, "<empty>", 0, 0, "Odd", 9, 0})));
    for (t_atom_long slot : {t_atom_long(1), t_atom_long(2), t_atom_long(3), t_atom_long(-1), t_atom_long(1) << 40})
        EXPECT_FALSE(manager->option("Alpha", slot)) << slot;
    EXPECT_TRUE(received(*alpha, "option").empty());
    // Without an active app nothing is pressed.
    Instance_Manager other(nullptr, &manager_out);
    // A second manager with nothing registered and nothing selected refuses any press, whatever
    // name is given.
    EXPECT_FALSE(other.option("Solo", 0));
}

// Page 0 holds toggle A and page 1 trigger B; slot 0 of each is the page button, and the value row
// of column 0 shows the current page counting from 1.
TEST_F(Options_Manager, ThePageButtonTurnsPagesWithoutAMessage) {
    ASSERT_TRUE(options(*alpha, atoms({0, "P", 0, 0, "A", 0, 0})));
    ASSERT_TRUE(options(*alpha, atoms({1, "P", 0, 0, "B", 1, 0})));
    EXPECT_EQ(text(0, 3), "1");
    EXPECT_EQ(text(1, 2), "A");
    // Pressing the page button turns to page index 1, which shows 2, and redraws B with its
    // trigger label yellow; a second press wraps back to index 0.
    EXPECT_TRUE(manager->option("Alpha", 0));
    EXPECT_EQ(text(0, 3), "2");
    EXPECT_EQ(text(1, 2), "B");
    EXPECT_TRUE(bg_is(1, 2, 1.0f, 1.0f, 0.0f));
    EXPECT_TRUE(manager->option("Alpha", 0));
    EXPECT_EQ(text(0, 3), "1");
    EXPECT_EQ(text(1, 2), "A");
    // Turning pages is handled by the manager and sends the app no option message.
    EXPECT_TRUE(received(*alpha, "option").empty());
}

TEST_F(Options_Manager, PageMessagesChooseThePageAndRedrawItAsPageOne) {
    ASSERT_TRUE(options(*alpha, atoms({0, "P", 0, 0, "A", 0, 0})));
    ASSERT_TRUE(options(*alpha, atoms({1, "P", 0, 0, "B", 1, 0})));
    // The page number in the message counts from 0, so page 1 is the second page, B.
    EXPECT_TRUE(options(*alpha, atoms({"page", 1})));
    EXPECT_EQ(text(1, 2), "B");
    EXPECT_EQ(text(0, 3), "1") << "redraws after a page message show 1";
    // Page 2 is not in use and is refused without an error line; -3 and a missing number each add
    // one, as the error list below shows.
    EXPECT_FALSE(options(*alpha, atoms({"page", 2})));
    EXPECT_FALSE(options(*alpha, atoms({"page", -3})));
    EXPECT_FALSE(options(*alpha, atoms({"page"})));
    // None of the refused messages changed the page shown.
    EXPECT_EQ(text(1, 2), "B");
    EXPECT_EQ(alpha->out.at("err"), (Texts{"set_page: Invalid page: -3", "options: Missing page number"}));
}

TEST_F(Options_Manager, ClearEmptiesTheAreaWithoutAnError) {
    // Before the clear, slot 1 is toggle A with value 1 and slot 2 a cycle, so the checks below
    // see label, value and colour all removed.
    ASSERT_TRUE(options(*alpha, atoms({0, "P", 0, 0, "A", 0, 1, "M", 3, 0, "x y"})));
    ASSERT_TRUE(options(*alpha, atoms({"clear"})));
    // Columns 0 to 6 of both rows lose text and colour, including the page number in column 0.
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(text(c, 2), "") << c;
        EXPECT_EQ(text(c, 3), "") << c;
        EXPECT_TRUE(bg_is(c, 2, 0, 0, 0)) << c;
    }
    // Column 7's label row keeps the footer's own text after the clear.
    EXPECT_EQ(text(7, 2), "V1.2.2");
    EXPECT_TRUE(alpha->out.at("err").empty());
    // With no slots left, pressing slot 1 does nothing.
    EXPECT_FALSE(manager->option("Alpha", 1));
    // New entries after a clear start again from the page given.
    ASSERT_TRUE(options(*alpha, atoms({0, "P", 0, 0, "T", 1, 0})));
    EXPECT_EQ(text(1, 2), "T");
}

// While Alpha is active, Bravo's options, page message and set value are all accepted and stored,
// but none of them is drawn.
TEST_F(Options_Manager, MessagesOfOtherAppsWaitUntilTheyAreSelected) {
    ASSERT_TRUE(options(*alpha, atoms({0, "P", 0, 0, "A", 0, 0})));
    ASSERT_TRUE(options(*bravo, atoms({0, "P", 0, 0, "X", 0, 0})));
    ASSERT_TRUE(options(*bravo, atoms({1, "P", 0, 0, "Y", 0, 1})));
    ASSERT_TRUE(manager->options("Bravo", atoms({"page", 1})));
    EXPECT_EQ(text(1, 2), "A") << "the inactive app's page is not drawn";
    EXPECT_TRUE(manager->set_option_val("Bravo", atoms({"X", 1})));
    // Column 1 still shows Alpha's toggle A, which is off, although Bravo's X was set to 1.
    EXPECT_TRUE(bg_is(1, 2, 0.2f, 0.2f, 0.2f));

    // Selecting Bravo draws its stored state: page index 1 from the earlier page message, with
    // toggle Y, whose init value 1 draws it green.
    ASSERT_TRUE(manager->select("Bravo", false, true));
    EXPECT_EQ(text(1, 2), "Y");
    EXPECT_EQ(text(0, 3), "2") << "select shows the current page's number";
    EXPECT_TRUE(bg_is(1, 2, 0.2f, 1.0f, 0.2f));
}

TEST_F(Options_Manager, SetOptionValRedrawsTheActiveApp) {
    // Mode is a cycle with off (type 4) at value 1, so its value row starts at On.
    ASSERT_TRUE(options(*alpha, atoms({0, "P", 0, 0, "Mode", 4, 1, "Off On"})));
    EXPECT_EQ(text(1, 3), "On");
    EXPECT_TRUE(manager->set_option_val("Alpha", atoms({"Mode", 0})));
    EXPECT_EQ(text(1, 3), "Off");
    EXPECT_TRUE(bg_is(1, 2, 0.2f, 0.2f, 0.2f));
    // An unknown name gives one error line on the app; a missing value and an unregistered app are
    // refused without adding a line to Alpha's errors, so the count stays 1 below.
    EXPECT_FALSE(manager->set_option_val("Alpha", atoms({"Nothing", 0})));
    EXPECT_EQ(alpha->out.count("err", "Invalid option: Nothing"), 1);
    EXPECT_FALSE(manager->set_option_val("Alpha", atoms({"Mode"})));
    EXPECT_FALSE(manager->set_option_val("Nobody", atoms({"Mode", 1})));
    EXPECT_EQ(alpha->out.at("err").size(), 1u);
    EXPECT_TRUE(received(*alpha, "option").empty()) << "values set by the app are not reported back";
}

TEST_F(Options_Manager, OptionsOfAnUnregisteredAppAreRefused) {
    // The error for an app that was never added is read from Alpha's output and says the name was
    // not registered.
    EXPECT_FALSE(manager->options("Ghost", atoms({0, "P", 0, 0})));
    EXPECT_EQ(alpha->out.count("err", "Attempt to set options for 'Ghost' which has not been registered"), 1);
}

TEST_F(Options_Manager, ARemovedAppTakesItsOptionsAlong) {
    // Removing Bravo drops its options, and registering the same name and object again does not
    // bring them back.
    ASSERT_TRUE(options(*bravo, atoms({0, "P", 0, 0, "X", 0, 1})));
    manager->remove("Bravo", bravo);
    EXPECT_FALSE(manager->set_option_val("Bravo", atoms({"X", 0})));
    ASSERT_TRUE(manager->add("Bravo", "1.0", bravo));
    EXPECT_FALSE(manager->set_option_val("Bravo", atoms({"X", 0}))) << "a new registration starts without options";
}

TEST_F(Options_Manager, DumpAppsShowsEachAppsPages) {
    ASSERT_TRUE(options(*alpha, atoms({0, "P", 0, 0, "T", 0, 1})));
    clear_all();
    manager->dump_apps();
    const Texts info = alpha->out.at("info");
    ASSERT_GE(info.size(), 4u);
    EXPECT_EQ(info[1], "dump: app 1: Alpha, active: 1, master: 1");
    EXPECT_EQ(info[2], "Options: pages: 1, current_page: 0");
    EXPECT_EQ(info[3], "Options: Page: 0: slot 0: Page, type: 5, val: 0; slot 1: T, type: 0, val: 1; ");
}

TEST_F(Options_Manager, APageTurnLeavesNoValueOfTheLastPage) {
    // Page 0 shows "Slow" under "Mode" in column 2; page 1 puts each type
    // there. After the turn, and over the next redraw of the page, the value
    // row shows what the new slot gives it, never "Slow".
    struct Case {
        const char* what;
        // Page 1's message: the page button, empty slot 1, and in slot 2 the type under test; the
        // no-slot case has nothing after the button.
        AtomList page1;
        const char* value;     // row 3 of column 2
        bool ink;              // whether the value row shows anything
        const char* redrawn;   // row 3 after the redraw, when it differs
    };
    // The page button case puts a second page button in slot 2: right after the press it shows the
    // new page's number 2, and after the redraw 1. Types above 7, empty slots and missing slots
    // leave the row blank.
    const std::vector<Case> cases = {
        {"toggle", atoms({1, "P", 0, 0, "<empty>", 0, 0, "Loop", 0, 1}), "", false, nullptr},
        {"trigger", atoms({1, "P", 0, 0, "<empty>", 0, 0, "Undo", 1, 0}), "", false, nullptr},
        {"cyan toggle", atoms({1, "P", 0, 0, "<empty>", 0, 0, "Sync", 2, 0}), "", false, nullptr},
        {"cycle", atoms({1, "P", 0, 0, "<empty>", 0, 0, "Rate", 3, 1, "x Fast"}), "Fast", true, nullptr},
        {"cycle with off", atoms({1, "P", 0, 0, "<empty>", 0, 0, "Hold", 4, 0, "Off On"}), "Off", true, nullptr},
        {"headed cycle", atoms({1, "P", 0, 0, "<empty>", 0, 0, "S", 6, 0, "Major", "C D"}), "C", true, nullptr},
        {"other headed cycle", atoms({1, "P", 0, 0, "<empty>", 0, 0, "S", 7, 1, "Minor", "C D"}), "D", true, nullptr},
        {"page button", atoms({1, "P", 0, 0, "<empty>", 0, 0, "More", 5, 0}), "2", true, "1"},
        {"type above 7", atoms({1, "P", 0, 0, "<empty>", 0, 0, "Odd", 9, 0}), "", false, nullptr},
        {"empty slot", atoms({1, "P", 0, 0, "<empty>", 0, 0, "<empty>", 1, 0}), "", false, nullptr},
        {"no slot", atoms({1, "P", 0, 0}), "", false, nullptr},
    };
    raster.use(Text_Ink::FreeType);  // real letters: a stale value shows as ink
    Lumadeck_Instance& menu = *manager->menu();
    // Bound once to the cell; its x, y, w and h give the pixel rectangle value_ink scans.
    const Text_Cell& value = cell(2, 3);
    // True when any pixel of the value cell in the menu's own-mode current buffer is not zero,
    // that is, when something is drawn there.
    auto value_ink = [&] {
        const uint8_t* f = menu.get_display_buf(Lumadeck_Instance::OWN_MODE, Lumadeck_Instance::CURRENT_BUFFER);
        for (int y = value.y; y < value.y + value.h; ++y)
            for (int x = value.x; x < value.x + value.w; ++x)
                if (Engine_Harness::value_at(f, x, y) != 0) return true;
        return false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing first keeps each case free of the pages of the one before.
        ASSERT_TRUE(options(*alpha, atoms({"clear"})));
        ASSERT_TRUE(options(*alpha, atoms({0, "P", 0, 0, "Gate", 0, 0, "Mode", 3, 0, "Slow Fast"})));
        ASSERT_TRUE(options(*alpha, c.page1));
        // Page 0 is made current before the turn, so the press always goes from page 0 to page 1.
        ASSERT_TRUE(options(*alpha, atoms({"page", 0})));
        ASSERT_EQ(text(2, 3), "Slow");
        // Slow must be drawn as ink first, or a value row without ink after the turn would prove
        // nothing.
        ASSERT_TRUE(value_ink());

        ASSERT_TRUE(manager->option("Alpha", 0));
        EXPECT_EQ(text(2, 3), c.value) << "after the page turn";
        // The value cell has a black background whatever the new slot is.
        EXPECT_TRUE(bg_is(2, 3, 0, 0, 0));
        EXPECT_EQ(value_ink(), c.ink) << "after the page turn";
        // The next redraw of the page (a value set by the app) draws it the
        // same; a page button then shows 1, as redraws other than a press do.
        ASSERT_TRUE(manager->set_option_val("Alpha", atoms({"Page", 0})));
        EXPECT_EQ(text(2, 3), c.redrawn ? c.redrawn : c.value) << "after the next redraw";
        EXPECT_EQ(value_ink(), c.ink) << "after the next redraw";
    }
}

TEST_F(Options_Manager, TheFooterShowsOnlyTheCurrentPagesSlot) {
    // In the footer a value cycle puts its label over the footer's text,
    // and a trigger or page button colours the cell a cycle's value goes
    // into. After a page turn neither stays behind.
    auto footer_slot = [](int page, const char* name, int type) {
        return atoms({page, "P", 0, 0, "<empty>", 0, 0, "<empty>", 0, 0, "<empty>", 0, 0, "<empty>", 0, 0, "<empty>", 0,
                      0, "<empty>", 0, 0, name, type, 0});
    };
    // The same layout with cycle Mode, values Slow Fast, in slot 7.
    auto footer_cycle = [](int page) {
        return atoms({page, "P", 0, 0, "<empty>", 0, 0, "<empty>", 0, 0, "<empty>", 0, 0, "<empty>", 0, 0, "<empty>", 0,
                      0, "<empty>", 0, 0, "Mode", 3, 0, "Slow Fast"});
    };
    const float black[3] = {0, 0, 0}, green[3] = {0.2f, 1, 0.2f}, yellow[3] = {1, 1, 0};
    struct Case {
        const char* what;
        AtomList page0, page1;
        const char* row2;
        const float* row2_bg;
        const char* row3;
        const float* row3_bg;
    };
    // Each case turns from page0 to page1 and checks column 7: a cycle draws its label over the
    // footer in row 2 on green and its value in row 3, while a toggle or trigger leaves the footer
    // text in row 2 and takes row 3 for its label, a trigger colouring it yellow; nothing of page
    // 0's slot 7 remains.
    const std::vector<Case> cases = {
        {"a cycle after a trigger", footer_slot(0, "Undo", 1), footer_cycle(1), "Mode", green, "Slow", black},
        {"a cycle after a page button", footer_slot(0, "More", 5), footer_cycle(1), "Mode", green, "Slow", black},
        {"a toggle after a cycle", footer_cycle(0), footer_slot(1, "Loop", 0), "V1.2.2", black, "Loop", black},
        {"a trigger after a cycle", footer_cycle(0), footer_slot(1, "Undo", 1), "V1.2.2", black, "Undo", yellow},
        {"an empty slot after a cycle", footer_cycle(0), footer_slot(1, "<empty>", 0), "V1.2.2", black, "", black},
        {"no slot after a cycle", footer_cycle(0), atoms({1, "P", 0, 0}), "V1.2.2", black, "", black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(options(*alpha, atoms({"clear"})));
        ASSERT_TRUE(options(*alpha, c.page0));
        ASSERT_TRUE(options(*alpha, c.page1));
        // Page 0 is made current, then the page button turns to page 1.
        ASSERT_TRUE(options(*alpha, atoms({"page", 0})));
        ASSERT_TRUE(manager->option("Alpha", 0));
        EXPECT_EQ(text(7, 2), c.row2);
        EXPECT_TRUE(bg_is(7, 2, c.row2_bg[0], c.row2_bg[1], c.row2_bg[2]));
        EXPECT_EQ(text(7, 3), c.row3);
        EXPECT_TRUE(bg_is(7, 3, c.row3_bg[0], c.row3_bg[1], c.row3_bg[2]));
    }
}
