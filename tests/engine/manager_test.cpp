// The instance manager: the registry in name order and its menu, selection
// by name and by menu index, master hand-over, control relay and replay,
// the limit of seven apps, objects that share a name, objects freed without
// ever registering, the menu on the display, and open and close of the link.
#include <algorithm>
#include <csignal>

#include "AtomList.h"
#include "Engine_Test.h"
#include "MAXEnv.h"
#include "Named_Process.h"
#include "Private_Pids.h"
#include "text/Text_Matrix.h"

namespace {

using Texts = std::vector<std::string>;

// The app messages an app received that start with the prefix.
Texts received(const Fake_App& app, const std::string& prefix) {
    Texts out;
    for (const std::string& m : app.out.messages())
        if (m.compare(0, prefix.size(), prefix) == 0) out.push_back(m);
    return out;
}

AtomList control_list(const char* selector, std::initializer_list<const char*> words, std::vector<int> numbers = {}) {
    AtomList list(MAXEnv::gensym(selector));
    for (const char* w : words) list.push(w);
    for (int n : numbers) list.push(n);
    return list;
}

class Manager : public Engine_Test {
protected:
    Text_Cell& menu_cell(int col, int row) { return *manager->menu()->get_matrix(0)->get_cell(col, row); }
    std::string menu_text(int col, int row) { return menu_cell(col, row).text; }
    bool menu_yellow(int col) {
        const float* bg = menu_cell(col, 0).bg;
        return bg[0] == 1.0f && bg[1] == 1.0f && bg[2] == 0.0f;
    }
    std::vector<uint8_t> menu_picture() {
        return std::vector<uint8_t>(
            manager->menu()->get_display_buf_to_render(Lumadeck_Instance::OWN_MODE,
                                                       Lumadeck_Instance::CURRENT_BUFFER, false),
            manager->menu()->get_display_buf_to_render(Lumadeck_Instance::OWN_MODE,
                                                       Lumadeck_Instance::CURRENT_BUFFER, false) +
                Push2_Frame::BLOCK_BYTES);
    }
    // Fills the app's matrix picture and shows it, whatever its layout's mode.
    static void paint(Fake_App& app, uint16_t value) {
        app.engine->get_instance(0)->mode(Lumadeck::Mode::Matrix, false);
        app.engine->get_instance(0)->fill(((value & 0xFF) << 8) | (value >> 8));
    }
    void clear_all() {
        for (Fake_App& a : apps) a.out.clear();
        manager_out.clear();
    }
};

// --- The registry and its menu ----------------------------------------------------

TEST_F(Manager, MenuListsAppsInNameOrderWhateverTheOrderOfAdding) {
    Fake_App& sequence = open_app("Sequence");
    open_app("Notes");
    open_app("Capture");
    ASSERT_NE(manager->menu(), nullptr);
    EXPECT_EQ(manager->menu()->engine, sequence.engine.get());  // the master's engine
    EXPECT_EQ(manager->menu()->mode(), Mode::Text);
    EXPECT_EQ((Texts{menu_text(0, 0), menu_text(1, 0), menu_text(2, 0), menu_text(3, 0)}),
              (Texts{"Capture", "Notes", "Sequence", ""}));
    EXPECT_EQ(menu_text(0, 1), "1.0");
    EXPECT_EQ(menu_text(6, 1), "");
    // The first app opened is the active one.
    EXPECT_TRUE(menu_yellow(2));
    EXPECT_FALSE(menu_yellow(0));
    EXPECT_EQ(menu_cell(0, 0).size, 22);
    EXPECT_EQ(menu_cell(0, 1).size, 16);
    EXPECT_EQ(menu_text(7, 0), "");
    EXPECT_EQ(menu_text(7, 1), "ZEM-Multi");
    EXPECT_EQ(menu_text(7, 2), "V1.2.2");
    EXPECT_EQ(menu_cell(7, 2).size, 16);
    EXPECT_EQ(menu_cell(7, 2).adjust, -16);
    const Text_Matrix& grid = *manager->menu()->get_matrix(0);
    EXPECT_EQ(grid.cells_x, 8);
    EXPECT_EQ(grid.cells_y, 4);
}

TEST_F(Manager, SelectByNameAndByMenuIndex) {
    Fake_App& sequence = open_app("Sequence");
    Fake_App& notes = open_app("Notes");
    Fake_App& capture = open_app("Capture");
    paint(notes, 0x07E0);
    clear_all();

    // The newly active app's picture goes to the display.
    std::vector<uint8_t> shown = one_frame([&] { EXPECT_TRUE(manager->select("Notes", false, false)); });
    EXPECT_EQ(pixel(shown, 9, 9), 0x07E0);
    EXPECT_EQ(received(notes, "active"), Texts{"active 1 1"});
    EXPECT_EQ(received(capture, "active"), Texts{"active 0 1"});
    EXPECT_EQ(received(sequence, "active"), Texts{"active 0 1"});
    EXPECT_TRUE(bool(notes.engine->active));
    EXPECT_FALSE(bool(sequence.engine->active));
    EXPECT_TRUE(menu_yellow(1));
    EXPECT_FALSE(menu_yellow(2));
    EXPECT_EQ(manager->get_active(), &notes);

    // While the menu shows, a number is an index into it.
    manager->show_menu(true);
    clear_all();
    EXPECT_TRUE(manager->select("0", false, true));
    EXPECT_EQ(manager->get_active(), &capture);
    EXPECT_EQ(received(capture, "active"), Texts{"active 1 0"});
}

struct Bad_Select {
    const char* name;
    bool menu_shown;
    const char* error;
};

TEST_F(Manager, SelectRefusalsChangeNothing) {
    Fake_App& sequence = open_app("Sequence");
    open_app("Notes");
    const Bad_Select cases[] = {
        {"Drums", false, "Cannot select instance: Drums"},
        {"1", false, "select: Invalid menu index: 1"},  // the menu is hidden: no index is valid
        {"2", true, "select: Invalid menu index: 2"},
        {"99999999999999999999", true, "select: Invalid menu index: 99999999999999999999"},
        {"2Pac", true, "select: Invalid menu index: 2Pac"},  // a leading digit is an index
    };
    for (const Bad_Select& c : cases) {
        manager->show_menu(c.menu_shown);
        clear_all();
        EXPECT_FALSE(manager->select(c.name, false, false)) << c.name;
        // The manager logs through its master's output.
        EXPECT_EQ(sequence.out.at("err"), Texts{c.error});
        EXPECT_EQ(manager->get_active(), &sequence);
        for (Fake_App& a : apps) EXPECT_EQ(received(a, "active"), Texts{}) << c.name;
    }
    EXPECT_EQ(sequence.out.count("info", "select: Instance: "), 0);
    manager->show_menu(false);
    clear_all();
    manager->select("Drums", false, false);
    EXPECT_EQ(sequence.out.at("info"), (Texts{"select: Instance: Notes", "select: Instance: Sequence"}));
}

// --- Master ---------------------------------------------------------------------

TEST_F(Manager, MasterLeavesTheFirstRemainingAppTakesOver) {
    Fake_App& a = open_app("Alpha");
    Fake_App& b = open_app("Bravo");
    Fake_App& c = open_app("Charlie");
    ASSERT_EQ(manager->get_master(), &a);
    clear_all();
    a.close();
    EXPECT_EQ(manager->get_master(), &b);
    EXPECT_EQ(received(b, "master"), Texts{"master 1"});
    EXPECT_EQ(received(c, "master"), Texts{});
    // Alpha was active: the first remaining app is selected.
    EXPECT_EQ(received(b, "active"), Texts{"active 1 1"});
    EXPECT_EQ(received(c, "active"), Texts{"active 0 1"});
    EXPECT_EQ(manager->menu()->engine, b.engine.get());
    EXPECT_EQ((Texts{menu_text(0, 0), menu_text(1, 0)}), (Texts{"Bravo", "Charlie"}));
}

TEST_F(Manager, SetMasterNotifiesEveryApp) {
    Fake_App& a = open_app("Alpha");
    Fake_App& b = open_app("Bravo");
    clear_all();
    manager->set_master(&b, true);
    EXPECT_EQ(received(a, "master"), Texts{"master 0"});
    EXPECT_EQ(received(b, "master"), Texts{"master 1"});
    EXPECT_EQ(manager_out.count("debug", "set_master"), 0);  // the manager now logs through Bravo
    EXPECT_EQ(b.out.count("debug", "set_master: Bravo"), 1);
}

TEST_F(Manager, FreedUnopenedMasterThenANewObjectRunsClean) {
    Fake_App& creator = make_app("Creator");  // master from its construction, never opened
    ASSERT_EQ(manager->get_master(), &creator);
    Fake_App& b = open_app("Bravo");
    free_app(creator);
    EXPECT_EQ(manager->get_master(), &b);
    EXPECT_EQ(received(b, "master"), (Texts{"master 0", "master 1"}));
    EXPECT_EQ(manager->menu()->engine, b.engine.get());

    Fake_App& c = make_app("Charlie");
    EXPECT_TRUE(c.open());
    manager->select("Charlie", false, false);
    manager->show_menu(true);
    manager->dump_apps();
    manager->show_menu(false);
    EXPECT_EQ(b.out.count("info", "dump: app 2: Charlie, active: 1, master: 0"), 1);
}

TEST_F(Manager, FreedLoneMasterLeavesNoMasterAndANewObjectTakesOver) {
    Fake_App& creator = make_app("Creator");
    free_app(creator);
    EXPECT_EQ(manager->get_master(), nullptr);
    EXPECT_EQ(manager->menu(), nullptr);
    // The link logs its failed open somewhere that still exists.
    sim.unplug();
    EXPECT_FALSE(manager->get_USB()->open(false));
    sim.add_controller();
    Fake_App& next = make_app("Next");
    EXPECT_EQ(manager->get_master(), &next);
    EXPECT_TRUE(next.open());
    EXPECT_NE(manager->menu(), nullptr);
    manager->draw_menu();
}

// --- Names -----------------------------------------------------------------------

// A refused app is told so, once per request, and is given nothing else:
// no registration, no display, no app messages; the others stay as they were.
void expect_refused(Fake_App& app, const std::string& warning) {
    Instance_Manager& manager = *Instance_Manager::instance();
    Lumadeck_Master* active = manager.get_active();
    app.out.clear();
    EXPECT_FALSE(manager.add(app.name, "2.0", &app));
    EXPECT_FALSE(app.open());
    EXPECT_EQ(app.out.at("warn"), (Texts{warning, warning}));
    EXPECT_EQ(app.out.messages(), Texts{});
    EXPECT_FALSE(bool(app.engine->active));
    EXPECT_EQ(manager.get_active(), active);
    EXPECT_NE(manager.get_master(), &app);
}

TEST_F(Manager, ASecondAppUnderARegisteredNameIsRefused) {
    Fake_App& first = open_app("Same");
    manager->control("Same", control_list("control", {"volume"}, {3}), false);
    Fake_App& second = make_app("Same");
    expect_refused(second, "Cannot add instance: Same: the name is registered by another app");
    EXPECT_EQ(menu_text(0, 1), "1.0");

    // The refused app's leaving takes nothing from the first.
    second.close();
    free_app(second);
    EXPECT_TRUE(manager->has_app("Same"));
    EXPECT_EQ(manager->get_active(), &first);
    EXPECT_TRUE(manager->get_USB()->is_open());
    first.close();
    EXPECT_FALSE(manager->has_app("Same"));
}

TEST_F(Manager, EighthAppIsRefused) {
    const char* names[] = {"A", "B", "C", "D", "E", "F", "G"};
    for (const char* n : names) open_app(n);
    Fake_App& h = make_app("H");
    expect_refused(h, "Cannot add instance: H: at most 7 apps");
    EXPECT_FALSE(manager->has_app("H"));
    EXPECT_EQ(manager->get_master()->display()->name, "A");
    EXPECT_EQ(menu_text(6, 0), "G");
    EXPECT_EQ(menu_text(7, 0), "");
    // Under the DAW the open alone is refused the same way.
    Fake_App& live = make_app("Live", "1.0", true);
    EXPECT_FALSE(live.open());
    EXPECT_EQ(live.out.at("warn"), Texts{"Cannot add instance: Live: at most 7 apps"});
}

// An app that opens again is added again: with room left it hears the
// surface and the control states once more; in a full registry add says no
// before that, and the app still opens, keeping its place.
TEST_F(Manager, AnAppOpeningAgainHearsTheSurfaceOnlyWhileThereIsRoom) {
    struct Case {
        int apps;
        Texts heard;
    };
    const Case cases[] = {
        {2, {"control_surface push2", "control volume 3"}},
        {7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.apps);
        const char* names[] = {"A", "B", "C", "D", "E", "F", "G"};
        for (int i = 0; i < c.apps; ++i) open_app(names[i]);
        Fake_App& last = apps.back();
        manager->control_surface("push2");
        manager->control("A", control_list("control", {"volume"}, {3}), false);
        clear_all();
        EXPECT_TRUE(last.open());
        EXPECT_EQ(received(last, "control"), c.heard);
        EXPECT_EQ(last.out.at("warn"), Texts{});
        EXPECT_TRUE(manager->has_app(last.name));
        while (!apps.empty()) free_app(apps.back());
    }
}

// --- Control relay ------------------------------------------------------------------

TEST_F(Manager, ControlListsAreRelayedStoredAndReplayed) {
    Fake_App& a = open_app("Alpha");
    Fake_App& b = open_app("Bravo");
    clear_all();
    EXPECT_TRUE(manager->control("Bravo", control_list("control", {"volume"}, {3}), false));
    EXPECT_EQ(received(a, "control"), Texts{"control volume 3"});  // the active app
    EXPECT_EQ(received(b, "control"), Texts{});
    // A second list under the same name replaces the first.
    EXPECT_TRUE(manager->control("Alpha", control_list("control", {"volume"}, {5}), false));
    clear_all();
    manager->select("Bravo", false, false);
    EXPECT_EQ(received(b, "control"), Texts{"control volume 5"});
    Fake_App& c = open_app("Charlie");
    EXPECT_EQ(received(c, "control volume"), Texts{"control volume 5"});

    // A global list reaches every app, the sender included, as `control`.
    clear_all();
    EXPECT_TRUE(manager->control("Alpha", control_list("global_control", {"pan"}, {1}), true));
    for (Fake_App* app : {&a, &b, &c}) EXPECT_EQ(received(*app, "control"), Texts{"control pan 1"});
}

TEST_F(Manager, ControlWithoutANameOrWithANumberFirst) {
    Fake_App& a = open_app("Alpha");
    clear_all();
    EXPECT_FALSE(manager->control("Alpha", control_list("control", {}), false));
    EXPECT_EQ(a.out.at("err"), Texts{"control: Missing control name"});
    EXPECT_EQ(received(a, "control"), Texts{});

    // A number first is relayed, and kept under the empty name: a later list
    // with a number first replaces it, one under a name does not.
    EXPECT_TRUE(manager->control("Alpha", control_list("control", {}, {7, 1}), false));
    EXPECT_TRUE(manager->control("Alpha", control_list("control", {}, {8, 2}), false));
    EXPECT_TRUE(manager->control("Alpha", control_list("control", {"volume"}, {3}), false));
    EXPECT_EQ(received(a, "control"), (Texts{"control 7 1", "control 8 2", "control volume 3"}));
    EXPECT_EQ(a.out.at("err"), Texts{"control: Missing control name"});
    Fake_App& b = open_app("Bravo");
    EXPECT_EQ(received(b, "control "), (Texts{"control 8 2", "control volume 3"}));
}

TEST_F(Manager, ControlSurfaceGoesToEveryAppButTheMaster) {
    Fake_App& a = open_app("Alpha");
    Fake_App& b = open_app("Bravo");
    clear_all();
    manager->control_surface("push2");
    EXPECT_EQ(received(a, "control_surface"), Texts{});
    EXPECT_EQ(received(b, "control_surface"), Texts{"control_surface push2"});
    Fake_App& c = open_app("Charlie");
    EXPECT_EQ(received(c, "control_surface"), Texts{"control_surface push2"});
}

// --- The menu on the display ---------------------------------------------------------

TEST_F(Manager, ShowingTheMenuSendsItHidingItSendsTheApp) {
    Fake_App& a = open_app("Alpha");
    open_app("Bravo");
    paint(a, 0xF800);
    std::vector<uint8_t> menu = one_frame([&] { manager->show_menu(true); });
    EXPECT_EQ(menu, menu_picture());
    EXPECT_NE(pixel(menu, 0, 0), 0);  // Alpha's name cell: yellow
    std::vector<uint8_t> app_picture = one_frame([&] { manager->show_menu(false); });
    EXPECT_EQ(pixel(app_picture, 0, 0), 0xF800);
}

// Every state a slot of the menu can be in, as the menu's picture on the
// controller shows it: empty (never used, or emptied by an app's removal),
// an app registered, the active app; the master is not marked. Each slot is
// "<name> <version> <background>" as drawn, or "empty <background>" when
// its name and version cells are one colour throughout.
enum class Menu_Step { Open, Select, Remove };

struct Menu_Case {
    const char* label;
    std::vector<std::pair<Menu_Step, const char*>> steps;
    Texts slots;  // the first seven columns; the eighth is the footer
};

void PrintTo(const Menu_Case& c, std::ostream* os) { *os << c.label; }

// Display pixels, written out: yellow is full red and green.
constexpr uint16_t YELLOW_PIXEL = 0x07FF, BLACK_PIXEL = 0x0000;
constexpr int MENU_APP_SLOTS = 7;

class Menu_Slots : public Manager, public ::testing::WithParamInterface<Menu_Case> {
protected:
    Fake_App& app_named(const std::string& name) {
        return *std::find_if(apps.begin(), apps.end(), [&](Fake_App& a) { return a.name == name; });
    }
    void run(const std::pair<Menu_Step, const char*>& step) {
        switch (step.first) {
        case Menu_Step::Open: open_app(step.second); break;
        case Menu_Step::Select: EXPECT_TRUE(manager->select(step.second, false, false)); break;
        case Menu_Step::Remove: free_app(app_named(step.second)); break;
        }
    }
    static std::string colour_name(uint16_t pixel) {
        if (pixel == YELLOW_PIXEL) return "yellow";
        if (pixel == BLACK_PIXEL) return "black";
        return "pixel " + std::to_string(pixel);
    }
    // All pixels of a cell are this one.
    static bool uniform(const std::vector<uint8_t>& picture, const Text_Cell& cell, uint16_t colour) {
        for (int y = cell.y; y < cell.y + cell.h; ++y)
            for (int x = cell.x; x < cell.x + cell.w; ++x)
                if (pixel(picture, x, y) != colour) return false;
        return true;
    }
    std::string slot_seen(const std::vector<uint8_t>& picture, int col) {
        const Text_Cell& name = menu_cell(col, 0);
        const Text_Cell& version = menu_cell(col, 1);
        // The corner of the name cell lies outside its text.
        const uint16_t background = pixel(picture, name.x + 1, name.y + 1);
        if (name.text.empty() && version.text.empty()) {
            const bool blank = uniform(picture, name, background) && uniform(picture, version, BLACK_PIXEL);
            return (blank ? "empty " : "empty with something drawn on ") + colour_name(background);
        }
        return name.text + " " + version.text + " " + colour_name(background);
    }
    Texts slots_seen(const std::vector<uint8_t>& picture) {
        Texts seen;
        for (int col = 0; col < MENU_APP_SLOTS; ++col) seen.push_back(slot_seen(picture, col));
        return seen;
    }
};

TEST_P(Menu_Slots, EachSlotShowsItsStateAndKeepsItAtTheNextRedraw) {
    for (const auto& step : GetParam().steps) run(step);
    const std::vector<uint8_t> shown = one_frame([&] { manager->show_menu(true); });
    EXPECT_EQ(slots_seen(shown), GetParam().slots);
    // Drawn again with nothing changed, the menu shows the same.
    manager->draw_menu();
    manager->show_menu(false);
    EXPECT_EQ(one_frame([&] { manager->show_menu(true); }), shown);
}

constexpr auto OPEN = Menu_Step::Open;
constexpr auto SELECT = Menu_Step::Select;
constexpr auto REMOVE = Menu_Step::Remove;
const char* const EMPTY = "empty black";

INSTANTIATE_TEST_SUITE_P(
    Cases, Menu_Slots,
    ::testing::Values(
        // The first app opened is master and active; the others are registered.
        Menu_Case{"registered_and_active",
                  {{OPEN, "Bravo"}, {OPEN, "Alpha"}},
                  {"Alpha 1.0 black", "Bravo 1.0 yellow", EMPTY, EMPTY, EMPTY, EMPTY, EMPTY}},
        // The master is not marked once another app is active.
        Menu_Case{"master_not_active",
                  {{OPEN, "Alpha"}, {OPEN, "Bravo"}, {SELECT, "Bravo"}},
                  {"Alpha 1.0 black", "Bravo 1.0 yellow", EMPTY, EMPTY, EMPTY, EMPTY, EMPTY}},
        // The active app goes: its slot is emptied, yellow and all, and the first app is active.
        Menu_Case{"active_app_removed",
                  {{OPEN, "Alpha"}, {OPEN, "Bravo"}, {OPEN, "Charlie"}, {SELECT, "Charlie"}, {REMOVE, "Charlie"}},
                  {"Alpha 1.0 yellow", "Bravo 1.0 black", EMPTY, EMPTY, EMPTY, EMPTY, EMPTY}},
        // An app before the active one goes: the active one moves up, the last slot is emptied.
        Menu_Case{"app_before_the_active_one_removed",
                  {{OPEN, "Alpha"}, {OPEN, "Bravo"}, {OPEN, "Charlie"}, {SELECT, "Charlie"}, {REMOVE, "Bravo"}},
                  {"Alpha 1.0 black", "Charlie 1.0 yellow", EMPTY, EMPTY, EMPTY, EMPTY, EMPTY}},
        // The master goes: the menu is made anew on the next master's display.
        Menu_Case{"master_removed",
                  {{OPEN, "Alpha"}, {OPEN, "Bravo"}, {OPEN, "Charlie"}, {SELECT, "Charlie"}, {REMOVE, "Alpha"}},
                  {"Bravo 1.0 black", "Charlie 1.0 yellow", EMPTY, EMPTY, EMPTY, EMPTY, EMPTY}},
        Menu_Case{"every_slot_taken",
                  {{OPEN, "A"}, {OPEN, "B"}, {OPEN, "C"}, {OPEN, "D"}, {OPEN, "E"}, {OPEN, "F"}, {OPEN, "G"},
                   {SELECT, "G"}},
                  {"A 1.0 black", "B 1.0 black", "C 1.0 black", "D 1.0 black", "E 1.0 black", "F 1.0 black",
                   "G 1.0 yellow"}}),
    [](const ::testing::TestParamInfo<Menu_Case>& info) { return std::string(info.param.label); });

TEST_F(Manager, HidingTheMenuWithoutActiveAppOnlyClearsTheFlag) {
    Fake_App& a = open_app("Alpha");
    manager->show_menu(true);
    a.engine->active = false;
    EXPECT_TRUE(no_frame([&] { manager->show_menu(false); }));
    EXPECT_FALSE(manager->is_menu_shown());
    EXPECT_EQ(a.out.count("debug", "restore_m4l_viewport"), 0);
}

TEST_F(Manager, DumpAppsListsTheRegistryAndTheMenu) {
    open_app("Alpha");
    Fake_App& b = open_app("Bravo");
    manager->control_surface("push2");
    Fake_App& master = *std::find_if(apps.begin(), apps.end(), [](Fake_App& x) { return x.name == "Alpha"; });
    master.out.clear();
    b.out.clear();
    manager->dump_apps();
    const Texts info = master.out.at("info");
    ASSERT_GE(info.size(), 6u);
    EXPECT_EQ(info[0], "dump_apps: surface: push2, show_menu: 0");
    EXPECT_EQ(info[1], "dump: app 1: Alpha, active: 1, master: 1");
    EXPECT_EQ(info[2], "Options: pages: 0, current_page: 0");
    EXPECT_EQ(info[3], "dump: app 2: Bravo, active: 0, master: 0");
    EXPECT_EQ(info[4], "app_menu");
    EXPECT_EQ(info[5], "Instance: 0, Mode: 2, update: 1, lock_count: 0");
    // Each app's options are logged through that app's own output.
    EXPECT_EQ(b.out.at("info"), Texts{"Options: pages: 0, current_page: 0"});
}

// --- Open and close -----------------------------------------------------------------

// The master that leaves last still closes the display through its own
// output: the link's release is logged where the app can read it.
TEST_F(Manager, TheLastAppLeavingAsMasterLogsTheReleaseOfTheDisplay) {
    Fake_App& a = open_app("Alpha");
    ASSERT_EQ(manager->get_master(), &a);
    a.out.clear();
    one_frame([&] { a.close(); });
    EXPECT_EQ(manager->get_master(), nullptr);
    EXPECT_FALSE(manager->get_USB()->is_open());
    EXPECT_EQ(a.out.count("debug", "Releasing display: "), 1);
    EXPECT_EQ(a.out.count("debug", "Closed"), 1);
}

TEST_F(Manager, FailedOpenKeepsRegistrationAndSelection) {
    sim.unplug();
    Fake_App& a = make_app("Alpha");
    EXPECT_FALSE(a.open());
    EXPECT_TRUE(manager->has_app("Alpha"));
    EXPECT_EQ(manager->get_active(), &a);
    EXPECT_FALSE(manager->get_USB()->is_open());
}

// Opening under the DAW without the sharing library ends every display
// process of the DAW that it sees: these tests see only their own.
TEST_F(Manager, UnderTheDawAnUnregisteredAppOpensAndClosesTheLink) {
    if (!Private_Pids::inside()) return Private_Pids::run_inside();
    Fake_App& live = make_app("Live", "1.0", true);
    manager->first_open = false;
    EXPECT_TRUE(live.open());
    EXPECT_EQ(manager_out.count("err", "Could not find Live display process"), 0);
    // Opening before registering is no error: there is nothing to select yet.
    EXPECT_EQ(live.out.at("err"), Texts{"Could not find Live display process"});
    EXPECT_TRUE(bool(live.engine->active));
    EXPECT_FALSE(manager->has_app("Live"));
    // Closing with nobody registered: the engine sends its closing frame, then the link closes.
    std::vector<uint8_t> last = one_frame([&] { live.close(); });
    EXPECT_EQ(last, banner());
    EXPECT_FALSE(manager->get_USB()->is_open());
}

// Two apps under the DAW that never registered: the one that leaves takes
// neither the display nor the picture of the other with it. The other's
// picture is shown at once, and the display closes only after it.
TEST_F(Manager, UnderTheDawAnUnregisteredAppLeavingLeavesTheDisplayToTheOther) {
    manager->first_open = false;
    Fake_App& first = make_app("First", "1.0", true);
    Fake_App& second = make_app("Second", "1.0", true);
    ASSERT_TRUE(first.open());
    ASSERT_TRUE(second.open());
    paint(first, 0x001F);
    paint(second, 0x07E0);
    EXPECT_EQ(pixel(one_frame([&] { first.engine->refresh_display(false, true, true); }), 0, 0), 0x001F);

    std::vector<uint8_t> shown = one_frame([&] { first.close(); });
    EXPECT_EQ(pixel(shown, 0, 0), 0x07E0);
    EXPECT_TRUE(manager->get_USB()->is_open());
    EXPECT_FALSE(bool(first.engine->active));
    EXPECT_TRUE(no_frame([&] { first.engine->refresh_display(false, true, true); })) << "first is no longer shown";
    paint(second, 0xF800);
    EXPECT_EQ(pixel(one_frame([&] { second.engine->refresh_display(false, true, true); }), 0, 0), 0xF800);

    // Freed, the first still leaves the display open for the second.
    EXPECT_TRUE(no_frame([&] { free_app(first); }));
    EXPECT_TRUE(manager->get_USB()->is_open());
    EXPECT_EQ(manager->get_master(), &second);
    one_frame([&] { second.close(); });
    EXPECT_FALSE(manager->get_USB()->is_open());
}

// Without the sharing library the DAW's display process holds the
// controller: an app under the DAW ends it, then takes the controller.
TEST_F(Manager, UnderTheDawTheDisplayProcessIsEndedBeforeTheLinkOpens) {
    if (!Private_Pids::inside()) return Private_Pids::run_inside();
    Named_Process display("Push2DisplayProcess");
    ASSERT_TRUE(display.started());
    Fake_App& live = make_app("Live", "1.0", true);
    manager->first_open = false;
    EXPECT_TRUE(live.open());
    EXPECT_EQ(display.reap_signal(), SIGTERM);
    EXPECT_EQ(live.out.count("err", "Could not find Live display process"), 0);
    EXPECT_TRUE(manager->get_USB()->is_open());
}

TEST_F(Manager, UnderTheDawCloseDeactivatesEveryAppAndKeepsThemRegistered) {
    if (!Private_Pids::inside()) return Private_Pids::run_inside();
    Fake_App& live = make_app("Live", "1.0", true);
    Fake_App& other = make_app("Other", "1.0", true);
    ASSERT_TRUE(manager->add("Live", "1.0", &live));
    ASSERT_TRUE(manager->add("Other", "1.0", &other));
    manager->first_open = false;
    ASSERT_TRUE(live.open());
    EXPECT_EQ(received(live, "active"), (Texts{"active 1 0", "active 1 0"}));
    clear_all();
    live.close();  // not final: the engine closes
    EXPECT_EQ(received(live, "active"), Texts{"active 0 0"});
    EXPECT_EQ(received(other, "active"), Texts{"active 0 0"});
    EXPECT_TRUE(manager->has_app("Live"));
    EXPECT_FALSE(manager->get_USB()->is_open());
}

// A freed app under the DAW leaves the display to the others: the app shown
// next is told so (active 1 1) and nothing else; the apps not shown hear
// active 0 0 as from any close under the DAW.
TEST_F(Manager, UnderTheDawAFreedAppTellsOnlyTheAppsNotShownActive00) {
    if (!Private_Pids::inside()) return Private_Pids::run_inside();
    Fake_App& alpha = make_app("Alpha", "1.0", true);
    Fake_App& bravo = make_app("Bravo", "1.0", true);
    Fake_App& charlie = make_app("Charlie", "1.0", true);
    for (Fake_App* app : {&alpha, &bravo, &charlie}) ASSERT_TRUE(manager->add(app->name, "1.0", app));
    manager->first_open = false;
    ASSERT_TRUE(alpha.open());
    ASSERT_EQ(manager->get_active(), &alpha);
    clear_all();

    free_app(alpha);

    EXPECT_EQ(manager->get_active(), &bravo);
    EXPECT_EQ(received(bravo, "active"), Texts{"active 1 1"});
    EXPECT_EQ(received(charlie, "active"), (Texts{"active 0 1", "active 0 0"}));
    EXPECT_TRUE(manager->get_USB()->is_open());
}

}  // namespace
