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

Texts received(const Fake_App& app, const std::string& prefix) {
    Texts out;
    for (const std::string& m : app.out.messages())
        if (m.compare(0, prefix.size(), prefix) == 0) out.push_back(m);
    return out;
}

}  // namespace

class Options_Manager : public ::testing::Test {
protected:
    void SetUp() override {
        manager = std::make_unique<Instance_Manager>(nullptr, &manager_out);
        Instance_Manager::set_instance(manager.get());
        alpha = &add("Alpha");
        bravo = &add("Bravo");
        ASSERT_TRUE(manager->select("Alpha", false, true));
        clear_all();
    }
    void TearDown() override {
        apps.clear();
        manager.reset();
    }

    Fake_App& add(const std::string& name) {
        apps.emplace_back(name);
        EXPECT_TRUE(manager->add(name, "1.0", &apps.back()));
        return apps.back();
    }
    void clear_all() {
        for (Fake_App& a : apps) a.out.clear();
        manager_out.clear();
    }
    Text_Cell& cell(int col, int row) { return *manager->menu()->get_matrix(0)->get_cell(col, row); }
    std::string text(int col, int row) { return cell(col, row).text; }
    bool bg_is(int col, int row, float r, float g, float b) {
        const float* bg = cell(col, row).bg;
        return bg[0] == r && bg[1] == g && bg[2] == b;
    }
    bool options(Fake_App& app, const AtomList& list) { return manager->options(app.name, list); }

    Stand_In_Rasteriser raster{Text_Ink::None};  // text stays blank; FreeType again after the apps
    Recording_Output manager_out;
    std::unique_ptr<Instance_Manager> manager;
    std::list<Fake_App> apps;
    Fake_App* alpha = nullptr;
    Fake_App* bravo = nullptr;
};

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
    EXPECT_EQ(received(*alpha, "option"), (Texts{"option Mute 1", "option Mode 1", "option Mode 2", "option Mode 0",
                                                 "option Go 1", "option Minor 0", "option Minor 1", "option Major 0"}));
    EXPECT_TRUE(received(*bravo, "option").empty());
    EXPECT_TRUE(bg_is(1, 2, 0.2f, 1.0f, 0.2f)) << "the toggle is on";
    EXPECT_EQ(text(2, 3), "a");
    EXPECT_TRUE(bg_is(3, 2, 1.0f, 1.0f, 0.0f));
    EXPECT_EQ(text(4, 2), "Major");
    EXPECT_EQ(text(4, 3), "C");
    EXPECT_EQ(alpha->out.at("err"), Texts{});
}

TEST_F(Options_Manager, PressesThatDoNothingSendNothing) {
    ASSERT_TRUE(options(*alpha, atoms({0, "P", 0, 0, "<empty>", 0, 0, "Odd", 9, 0})));
    for (t_atom_long slot : {t_atom_long(1), t_atom_long(2), t_atom_long(3), t_atom_long(-1), t_atom_long(1) << 40})
        EXPECT_FALSE(manager->option("Alpha", slot)) << slot;
    EXPECT_TRUE(received(*alpha, "option").empty());
    // Without an active app nothing is pressed.
    Instance_Manager other(nullptr, &manager_out);
    EXPECT_FALSE(other.option("Solo", 0));
}

TEST_F(Options_Manager, ThePageButtonTurnsPagesWithoutAMessage) {
    ASSERT_TRUE(options(*alpha, atoms({0, "P", 0, 0, "A", 0, 0})));
    ASSERT_TRUE(options(*alpha, atoms({1, "P", 0, 0, "B", 1, 0})));
    EXPECT_EQ(text(0, 3), "1");
    EXPECT_EQ(text(1, 2), "A");
    EXPECT_TRUE(manager->option("Alpha", 0));
    EXPECT_EQ(text(0, 3), "2");
    EXPECT_EQ(text(1, 2), "B");
    EXPECT_TRUE(bg_is(1, 2, 1.0f, 1.0f, 0.0f));
    EXPECT_TRUE(manager->option("Alpha", 0));
    EXPECT_EQ(text(0, 3), "1");
    EXPECT_EQ(text(1, 2), "A");
    EXPECT_TRUE(received(*alpha, "option").empty());
}

TEST_F(Options_Manager, PageMessagesChooseThePageAndRedrawItAsPageOne) {
    ASSERT_TRUE(options(*alpha, atoms({0, "P", 0, 0, "A", 0, 0})));
    ASSERT_TRUE(options(*alpha, atoms({1, "P", 0, 0, "B", 1, 0})));
    EXPECT_TRUE(options(*alpha, atoms({"page", 1})));
    EXPECT_EQ(text(1, 2), "B");
    EXPECT_EQ(text(0, 3), "1") << "redraws after a page message show 1";
    EXPECT_FALSE(options(*alpha, atoms({"page", 2})));
    EXPECT_FALSE(options(*alpha, atoms({"page", -3})));
    EXPECT_FALSE(options(*alpha, atoms({"page"})));
    EXPECT_EQ(text(1, 2), "B");
    EXPECT_EQ(alpha->out.at("err"), (Texts{"set_page: Invalid page: -3", "options: Missing page number"}));
}

TEST_F(Options_Manager, ClearEmptiesTheAreaWithoutAnError) {
    ASSERT_TRUE(options(*alpha, atoms({0, "P", 0, 0, "A", 0, 1, "M", 3, 0, "x y"})));
    ASSERT_TRUE(options(*alpha, atoms({"clear"})));
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(text(c, 2), "") << c;
        EXPECT_EQ(text(c, 3), "") << c;
        EXPECT_TRUE(bg_is(c, 2, 0, 0, 0)) << c;
    }
    EXPECT_EQ(text(7, 2), "V1.2.2");
    EXPECT_TRUE(alpha->out.at("err").empty());
    EXPECT_FALSE(manager->option("Alpha", 1));
    // New entries after a clear start again from the page given.
    ASSERT_TRUE(options(*alpha, atoms({0, "P", 0, 0, "T", 1, 0})));
    EXPECT_EQ(text(1, 2), "T");
}

TEST_F(Options_Manager, MessagesOfOtherAppsWaitUntilTheyAreSelected) {
    ASSERT_TRUE(options(*alpha, atoms({0, "P", 0, 0, "A", 0, 0})));
    ASSERT_TRUE(options(*bravo, atoms({0, "P", 0, 0, "X", 0, 0})));
    ASSERT_TRUE(options(*bravo, atoms({1, "P", 0, 0, "Y", 0, 1})));
    ASSERT_TRUE(manager->options("Bravo", atoms({"page", 1})));
    EXPECT_EQ(text(1, 2), "A") << "the inactive app's page is not drawn";
    EXPECT_TRUE(manager->set_option_val("Bravo", atoms({"X", 1})));
    EXPECT_TRUE(bg_is(1, 2, 0.2f, 0.2f, 0.2f));

    ASSERT_TRUE(manager->select("Bravo", false, true));
    EXPECT_EQ(text(1, 2), "Y");
    EXPECT_EQ(text(0, 3), "2") << "select shows the current page's number";
    EXPECT_TRUE(bg_is(1, 2, 0.2f, 1.0f, 0.2f));
}

TEST_F(Options_Manager, SetOptionValRedrawsTheActiveApp) {
    ASSERT_TRUE(options(*alpha, atoms({0, "P", 0, 0, "Mode", 4, 1, "Off On"})));
    EXPECT_EQ(text(1, 3), "On");
    EXPECT_TRUE(manager->set_option_val("Alpha", atoms({"Mode", 0})));
    EXPECT_EQ(text(1, 3), "Off");
    EXPECT_TRUE(bg_is(1, 2, 0.2f, 0.2f, 0.2f));
    EXPECT_FALSE(manager->set_option_val("Alpha", atoms({"Nothing", 0})));
    EXPECT_EQ(alpha->out.count("err", "Invalid option: Nothing"), 1);
    EXPECT_FALSE(manager->set_option_val("Alpha", atoms({"Mode"})));
    EXPECT_FALSE(manager->set_option_val("Nobody", atoms({"Mode", 1})));
    EXPECT_EQ(alpha->out.at("err").size(), 1u);
    EXPECT_TRUE(received(*alpha, "option").empty()) << "values set by the app are not reported back";
}

TEST_F(Options_Manager, OptionsOfAnUnregisteredAppAreRefused) {
    EXPECT_FALSE(manager->options("Ghost", atoms({0, "P", 0, 0})));
    EXPECT_EQ(alpha->out.count("err", "Attempt to set options for 'Ghost' which has not been registered"), 1);
}

TEST_F(Options_Manager, ARemovedAppTakesItsOptionsAlong) {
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
