#include "apps/Instance_Manager.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "IMAX_Lumadeck_Output.h"
#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Instance.h"
#include "engine/Lumadeck_Master.h"
#include "MAXEnv.h"
#include "apps/Option_Area.h"
#include "Silent_Output.h"
#include "text/Text_Matrix.h"
#include "platform/Util.h"

namespace {

std::atomic<Instance_Manager*> process_manager{nullptr};

constexpr const char* MENU_NAME = "AppMenu";
constexpr const char* FOOTER_TITLE = "ZEM-Multi";
constexpr const char* FOOTER_VERSION = "V1.2.2";
// The app name's mark while the display-sharing library is in use.
constexpr const char* CUSTOM_MARK = "+";
constexpr int NAME_ROW = 0, VERSION_ROW = 1, FOOTER_VERSION_ROW = Option_Area::LABEL_ROW;
constexpr int NAME_SIZE = 22, VERSION_SIZE = 16, FOOTER_VERSION_ADJUST = -16;
constexpr int MENU_SEP_X = 2, MENU_SEP_Y = 1;
constexpr float YELLOW[4] = {1.0f, 1.0f, 0.0f, 1.0f};
constexpr float BLACK[4] = {0.0f, 0.0f, 0.0f, 1.0f};
// The options message's words and the app message of a press.
constexpr const char* CLEAR_WORD = "clear";
constexpr const char* PAGE_WORD = "page";
constexpr const char* OPTION_SELECTOR = "option";

}  // namespace

// ---------------------------------------------------------------- process-wide access

Instance_Manager* Instance_Manager::instance() {
    return process_manager.load();
}

void Instance_Manager::set_instance(Instance_Manager* manager) {
    process_manager.store(manager);
}

Instance_Manager::Instance_Manager(Lumadeck_Master* /*creator*/, IMAX_Lumadeck_Output* output)
    : usb(output), output(output) {}

Instance_Manager::~Instance_Manager() {
    Instance_Manager* self = this;
    process_manager.compare_exchange_strong(self, nullptr);
    Lock lock(*this);
    app_menu.reset();
}

IMAX_Lumadeck_Output& Instance_Manager::log() const {
    return output ? *output : Silent_Output::instance();
}

Lumadeck_Master* Instance_Manager::get_master() {
    Lock lock(*this);
    return master;
}

bool Instance_Manager::has_app(const std::string& name) {
    Lock lock(*this);
    return apps.count(name) != 0;
}

// ---------------------------------------------------------------- registry

bool Instance_Manager::may_register(const std::string& name, Lumadeck_Master* app) {
    const auto it = apps.find(name);
    if (it != apps.end() && it->second == app) return true;
    // The refused app is the one to be told.
    IMAX_Lumadeck_Output& told = app && app->output() ? *app->output() : log();
    if (it != apps.end()) {
        told.warn("Cannot add instance: %s: the name is registered by another app", name.c_str());
        return false;
    }
    if (int(apps.size()) >= MAX_APPS) {
        told.warn("Cannot add instance: %s: at most %d apps", name.c_str(), MAX_APPS);
        return false;
    }
    return true;
}

bool Instance_Manager::add(const std::string& name, const std::string& version, Lumadeck_Master* app) {
    Lock lock(*this);
    if (!master) set_master(app, false);
    if (!may_register(name, app)) return false;
    // A full registry takes nothing more, not even a second add of an app
    // it holds: that app keeps its place and hears nothing again.
    if (int(apps.size()) >= MAX_APPS) return false;
    if (!output) set_master(app, false);
    log().debug("Add instance: %s, version: %s", name.c_str(), version.c_str());
    if (apps.emplace(name, app).second) app_options.try_emplace(name, this, app ? app->display() : nullptr);
    draw_menu();
    if (IMAX_Lumadeck_Output* out = app ? app->output() : nullptr) out->multi("control_surface", surface);
    send_control_states(app, name);
    return true;
}

void Instance_Manager::set_master(Lumadeck_Master* app, bool notify_all) {
    Lock lock(*this);
    master = app;
    if (!app) {
        // No master: no menu. The output and the link's master stay: the
        // last app still closes the display through them, and forget()
        // drops them when that app goes.
        app_menu.reset();
        return;
    }
    output = app->output();
    usb.set_master(app, output);
    log().debug("set_master: %s", app->display() ? app->display()->name.c_str() : "");
    create_app_menu(app);
    if (!notify_all) return;
    for (auto& entry : apps)
        if (IMAX_Lumadeck_Output* out = entry.second->output()) out->multi("master", entry.second == master ? 1 : 0);
}

// The master left: the first registered app takes over; without one, the
// first other app that still has the display open (the link follows the
// master, and with it the shared path); else nobody.
void Instance_Manager::hand_master_on(const Lumadeck_Master* leaving) {
    Lumadeck_Master* next = apps.empty() ? nullptr : apps.begin()->second;
    for (auto it = openers.begin(); !next && it != openers.end(); ++it)
        if (*it != leaving) next = *it;
    set_master(next, false);
    if (IMAX_Lumadeck_Output* out = next ? next->output() : nullptr) out->multi("master", 1);
}

void Instance_Manager::remove(const std::string& name, Lumadeck_Master* app) {
    Lock lock(*this);
    auto it = apps.find(name);
    // Another object registered under the same name stays registered.
    if (it == apps.end() || (app && it->second != app)) return;
    const Lumadeck_Master* active = get_active();
    const bool reselect =
        !active || (active->display() && active->display()->name == name && apps.size() > 1);
    const bool was_master = master == it->second;
    log().info("Remove instance: %s, reselect: %d, master: %d, num: %d", name.c_str(), reselect, was_master,
               int(apps.size()));
    Lumadeck_Master* const removed = it->second;
    apps.erase(it);
    app_options.erase(name);
    if (was_master) hand_master_on(removed);
    if (reselect && !apps.empty()) {
        const std::string first = apps.begin()->first;
        log().info("instance manager: select replacement app: %s", first.c_str());
        select(first, false, false);
    }
    draw_menu();
}

void Instance_Manager::forget(Lumadeck_Master* app) {
    Lock lock(*this);
    if (!app) return;
    auto registered = [&] {
        return std::find_if(apps.begin(), apps.end(), [&](const auto& entry) { return entry.second == app; });
    };
    for (auto it = registered(); it != apps.end(); it = registered()) remove(it->first, app);
    openers.erase(std::remove(openers.begin(), openers.end(), app), openers.end());
    if (master == app) hand_master_on(app);
    if (app->output() && output == app->output()) output = master ? master->output() : nullptr;
    usb.forget_master(app, app->output());
}

Lumadeck_Master* Instance_Manager::get_active() {
    Lock lock(*this);
    for (auto& entry : apps)
        if (entry.second->display() && entry.second->display()->active) return entry.second;
    return nullptr;
}

// ---------------------------------------------------------------- selection

// A name that starts with a digit is an index into the menu as last shown.
std::string Instance_Manager::resolve_menu_name(const std::string& name, bool& valid) const {
    valid = true;
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) return name;
    const unsigned long index = std::strtoul(name.c_str(), nullptr, 10);
    if (index < menu_names.size()) return menu_names[index];
    valid = false;
    return name;
}

void Instance_Manager::send_active(Lumadeck_Master* app, bool on, bool selected) {
    IMAX_Lumadeck_Output* out = app ? app->output() : nullptr;
    if (!out) return;
    AtomList message(MAXEnv::gensym("active"));
    message.push(on ? 1 : 0);
    message.push(selected ? 1 : 0);
    out->multi(message);
}

void Instance_Manager::send_control_states(Lumadeck_Master* app, const std::string& name) {
    IMAX_Lumadeck_Output* out = app ? app->output() : nullptr;
    if (!out) return;
    for (auto& state : control_states) {
        log().debug("Sending control state for %s: %s", name.c_str(), state.first.c_str());
        out->multi(state.second);
    }
}

bool Instance_Manager::select(const std::string& name, bool make_master, bool quiet) {
    Lock lock(*this);
    log().debug("Select instance: %s", name.c_str());
    bool valid = true;
    const std::string resolved = resolve_menu_name(name, valid);
    if (!valid) {
        log().err("select: Invalid menu index: %s", name.c_str());
        return false;
    }
    if (!apps.count(resolved)) {
        log().err("Cannot select instance: %s", name.c_str());
        for (auto& entry : apps) log().info("select: Instance: %s", entry.first.c_str());
        return false;
    }
    int i = 0;
    for (auto& entry : apps) {
        const bool on = entry.first == resolved;
        if (Lumadeck* engine = entry.second->display()) engine->active = on;
        log().debug("select: name: %s, index: %d, active: %d", entry.first.c_str(), i, on);
        send_active(entry.second, on, !quiet);
        if (on) send_control_states(entry.second, name);
        set_cell_bg(i, NAME_ROW, on ? YELLOW : BLACK);
        ++i;
    }
    if (make_master) {
        auto it = apps.find(name);
        if (it != apps.end()) {
            set_master(it->second, false);
            if (IMAX_Lumadeck_Output* out = it->second->output()) out->multi("master", 1);
        }
    }
    if (Instance_Options* o = options_of(resolved)) update_options(o->current(), o->current_page);
    refresh_menu("Instance_Manager:select");
    return true;
}

// ---------------------------------------------------------------- menu

Text_Matrix* Instance_Manager::menu_matrix() const {
    return app_menu ? app_menu->get_matrix(0) : nullptr;
}

void Instance_Manager::set_cell(int col, int row, const std::string& text) {
    Text_Cell* cell = menu_matrix() ? menu_matrix()->get_cell(col, row) : nullptr;
    if (!cell) return;
    cell->text = text;
    cell->dirty = true;
}

void Instance_Manager::set_cell_bg(int col, int row, const float* colour) {
    Text_Cell* cell = menu_matrix() ? menu_matrix()->get_cell(col, row) : nullptr;
    if (!cell || std::memcmp(cell->bg, colour, sizeof cell->bg) == 0) return;
    std::memcpy(cell->bg, colour, sizeof cell->bg);
    cell->dirty = true;
}

void Instance_Manager::refresh_menu(const char* caller) {
    if (Text_Matrix* m = menu_matrix()) m->refresh(false, true, caller);
}

void Instance_Manager::create_app_menu(Lumadeck_Master* app) {
    Lock lock(*this);
    if (!app) return;
    // The old menu goes first: the new one takes the same matrix names.
    app_menu.reset();
    if (!app->display()) return;
    app_menu = std::make_unique<Lumadeck_Instance>(app->display(), 0, MENU_NAME, false);
    app_menu->mode(Lumadeck::Mode::Text, false);
    Text_Matrix* m = menu_matrix();
    m->set_dims(MENU_COLS, MENU_ROWS, 0, 0, 0, 0, 0, 0, MENU_SEP_X, MENU_SEP_Y, false);
    for (int col = 0; col < FOOTER_COL; ++col) {
        m->get_cell(col, NAME_ROW)->size = NAME_SIZE;
        m->get_cell(col, VERSION_ROW)->size = VERSION_SIZE;
    }
    set_cell(FOOTER_COL, VERSION_ROW, FOOTER_TITLE);
    set_cell(FOOTER_COL, FOOTER_VERSION_ROW, FOOTER_VERSION);
    Text_Cell* version = m->get_cell(FOOTER_COL, FOOTER_VERSION_ROW);
    version->size = VERSION_SIZE;
    version->adjust = FOOTER_VERSION_ADJUST;
    draw_menu();
}

void Instance_Manager::draw_menu() {
    Lock lock(*this);
    if (!app_menu) return;
    const std::string mark = usb.is_custom() ? CUSTOM_MARK : "";
    int i = 0;
    for (auto& entry : apps) {
        const Lumadeck* engine = entry.second->display();
        if (!engine || i >= MAX_APPS) continue;
        log().debug("draw_menu: index: %d, app: %s, active: %d", i, engine->name.c_str(), bool(engine->active));
        set_cell(i, NAME_ROW, engine->name + mark);
        set_cell_bg(i, NAME_ROW, engine->active ? YELLOW : BLACK);
        set_cell(i, VERSION_ROW, engine->version);
        ++i;
    }
    for (; i < MAX_APPS; ++i) {
        log().trace("draw_menu: index: %d, app: <empty>", i);
        set_cell(i, NAME_ROW, "");
        set_cell(i, VERSION_ROW, "");
        set_cell_bg(i, NAME_ROW, BLACK);
    }
    refresh_menu("Instance_Manager:add");
}

void Instance_Manager::show_menu(bool on) {
    Lock lock(*this);
    log().debug("show_menu: %d", on);
    menu_shown = on;
    menu_names.clear();
    if (on)
        for (auto& entry : apps)
            menu_names.push_back(entry.second->display() ? entry.second->display()->name : entry.first);
    Lumadeck_Master* active = get_active();
    if (!active) return;
    Lumadeck* engine = active->display();
    if (on) usb.full_m4l_viewport(0);
    else engine->restore_m4l_viewport(0);
    engine->refresh_display(false, true, true);
}

// ---------------------------------------------------------------- relays

void Instance_Manager::control_surface(const std::string& name) {
    Lock lock(*this);
    surface = name;
    for (auto& entry : apps) {
        if (entry.second == master) continue;
        if (IMAX_Lumadeck_Output* out = entry.second->output()) out->multi("control_surface", name);
    }
}

bool Instance_Manager::control(const std::string& /*name*/, const AtomList& list, bool global) {
    Lock lock(*this);
    const atom* av = list.argv();
    if (list.size() < 1) {
        log().err("control: Missing control name");
        return false;
    }
    // A number first names no control: the list is kept under the empty name.
    const symbol* first = atom_getsym(&av[0]);
    const std::string control_name = first ? first->s_name : "";
    AtomList relayed(list);
    if (global) {
        relayed.selector = MAXEnv::gensym("control");
        for (auto& entry : apps)
            if (IMAX_Lumadeck_Output* out = entry.second->output()) out->multi(relayed);
    } else if (Lumadeck_Master* active = get_active()) {
        if (IMAX_Lumadeck_Output* out = active->output()) out->multi(relayed);
    }
    control_states.erase(control_name);
    control_states.emplace(control_name, std::move(relayed));
    return true;
}

void Instance_Manager::dump_apps() {
    Lock lock(*this);
    log().info("dump_apps: surface: %s, show_menu: %d", surface.c_str(), bool(menu_shown));
    int n = 1;
    for (auto& entry : apps) {
        const Lumadeck* engine = entry.second->display();
        log().info("dump: app %d: %s, active: %d, master: %d", n++, entry.first.c_str(), engine && engine->active,
                   entry.second == master);
        if (const Instance_Options* o = options_of(entry.first)) o->dump();
    }
    log().info("app_menu");
    if (app_menu) app_menu->dump();
}

// ---------------------------------------------------------------- open and close

bool Instance_Manager::open(Lumadeck_Master* app, const std::string& name, const std::string& version, bool m4l) {
    Lock lock(*this);
    if (!master) set_master(app, false);
    const size_t n = apps.size();
    log().debug("instance manager open: app: %s, first: %d, custom libusb: %d", name.c_str(), n == 0,
                usb.is_custom());
    // An app the registry refuses does not get the display either. Under
    // the DAW it registers by message; otherwise the open registers it, and
    // an app already registered opens also when add says no (a full registry).
    if (!may_register(name, app)) return false;
    if (!m4l) add(name, version, app);
    // Under the DAW an app may open before it registers: there is nothing
    // to select by its name then, which is no error.
    if (!get_active() && apps.count(name)) select(name, false, true);
    if (usb.is_open()) {
        // The link's open makes sure that what it holds still reaches the
        // controller, and takes the display anew when it does not.
        if (!usb.open(false)) return false;
        add_opener(app);
        return true;
    }
    // Under the DAW without the sharing library, the DAW's own display
    // process holds the controller: it is ended first.
    if (m4l && !usb.is_custom() && !Util::kill_live_p2_process()) log().err("Could not find Live display process");
    if (!usb.open(false)) return false;
    if (n == 0 && app && app->display()) app->display()->active = true;
    if (m4l) send_active(get_active(), true, false);
    add_opener(app);
    return true;
}

void Instance_Manager::add_opener(Lumadeck_Master* app) {
    if (app && std::find(openers.begin(), openers.end(), app) == openers.end()) openers.push_back(app);
}

bool Instance_Manager::close(Lumadeck_Master* app, const std::string& name, bool m4l, bool final) {
    Lock lock(*this);
    const auto opened = std::find(openers.begin(), openers.end(), app);
    // Whether the app had a part in what the display shows.
    const bool held = opened != openers.end() || (app && app->display() && app->display()->active);
    if (opened != openers.end()) openers.erase(opened);
    const bool group_close = !apps.empty() && m4l;
    bool result;
    if (group_close) {
        // The close message ends the display for the whole group; an app
        // that is freed leaves it to the others.
        result = !final;
        if (result) openers.clear();
    } else {
        const bool registered = !apps.empty();
        if (registered) remove(name, app);
        // The engine's close sends the closing frame and then closes the
        // link; that waits for the last app that opened it, which under the
        // DAW may hold it without being registered.
        result = (registered ? apps.empty() : usb.is_open()) && openers.empty();
    }
    if (!result && held && usb.is_open()) hand_display_on(app);
    if (group_close) tell_not_shown(!final);
    return result;
}

// Under the DAW a close tells the registered apps active 0 0. When the
// whole group closes every app hears it; when a freed app leaves the display
// to the others, the app shown from now on is not told the opposite of what
// it is.
void Instance_Manager::tell_not_shown(bool whole_group) {
    for (auto& entry : apps) {
        const Lumadeck* engine = entry.second->display();
        if (whole_group || !(engine && engine->active)) send_active(entry.second, false, false);
    }
}

Lumadeck* Instance_Manager::shown_engine() {
    if (Lumadeck_Master* active = get_active()) return active->display();
    for (Lumadeck_Master* opener : openers)
        if (opener->display() && opener->display()->active) return opener->display();
    return nullptr;
}

void Instance_Manager::hand_display_on(Lumadeck_Master* leaving) {
    if (Lumadeck* engine = leaving ? leaving->display() : nullptr) engine->active = false;
    Lumadeck* shown = shown_engine();
    bool taken_over = false;
    for (auto it = openers.begin(); !shown && it != openers.end(); ++it) {
        if (!(*it)->display()) continue;
        // Set directly, as open does for the first app: no message.
        shown = (*it)->display();
        shown->active = true;
        taken_over = true;
    }
    if (!shown) return;
    // Whatever viewports the leaving app showed are hidden; the shown app's
    // own comes back.
    if (usb.is_custom()) shown->restore_m4l_viewport(0);
    if (taken_over) shown->refresh_display(false, true, true);
}

// ---------------------------------------------------------------- options

Instance_Options* Instance_Manager::options_of(const std::string& name) {
    auto it = app_options.find(name);
    return it == app_options.end() ? nullptr : &it->second;
}

bool Instance_Manager::is_active(const std::string& name) {
    auto it = apps.find(name);
    const Lumadeck* engine = it == apps.end() ? nullptr : it->second->display();
    return engine && engine->active;
}

bool Instance_Manager::options(const std::string& name, const AtomList& list) {
    Lock lock(*this);
    auto app = apps.find(name);
    if (app == apps.end()) {
        log().err("Attempt to set options for '%s' which has not been registered", name.c_str());
        return false;
    }
    Instance_Options* o = options_of(name);
    const atom* av = list.argv();
    const char* word = list.size() > 0 && av[0].a_type == A_SYM ? atom_getsym(&av[0])->s_name : "";
    if (std::strncmp(word, CLEAR_WORD, std::strlen(CLEAR_WORD)) == 0 && o) {
        o->clear();
    } else if (std::strncmp(word, PAGE_WORD, std::strlen(PAGE_WORD)) == 0 && o) {
        if (list.size() < 2) {
            log().err("options: Missing page number");
            return false;
        }
        if (!o->set_page(atom_getlong(&av[1]))) return false;
        if (is_active(name)) update_options(o->current(), -1);
        return true;
    } else if (!o) {
        o = &app_options.try_emplace(name, this, app->second->display(), list).first->second;
    } else {
        o->add_options(list);
    }
    if (is_active(name)) update_options(o->current(), -1);
    return true;
}

bool Instance_Manager::set_option_val(const std::string& name, const AtomList& list) {
    Lock lock(*this);
    Instance_Options* o = options_of(name);
    if (!o || !o->set_val(list)) return false;
    if (is_active(name)) update_options(o->current(), -1);
    return true;
}

bool Instance_Manager::option(const std::string& /*name*/, t_atom_long slot) {
    Lumadeck_Master* active = get_active();
    if (!active) return false;
    Lock lock(*this);
    Lumadeck* engine = active->display();
    Instance_Options* o = engine ? options_of(engine->name) : nullptr;
    if (!o) return false;
    const int result = o->press(slot);
    if (result == Instance_Options::PRESS_NONE) return false;
    if (result == Instance_Options::PRESS_PAGE) {
        update_options(o->current(), o->current_page);
        return true;
    }
    // A press that did something was on a slot of the page.
    const Instance_Options::Page& page = o->current();
    const Option& pressed = page[size_t(slot)];
    draw_option(page, int(slot), -1);
    if (IMAX_Lumadeck_Output* out = active->output()) {
        AtomList message(MAXEnv::gensym(OPTION_SELECTOR));
        message.push(pressed.label().c_str());
        message.push(result);
        out->multi(message);
    }
    refresh_menu("Instance_Manager:update_options");
    engine->refresh_display(false, true, true);
    return true;
}

void Instance_Manager::update_options(const Instance_Options::Page& page, int page_number) {
    Lock lock(*this);
    if (Text_Matrix* m = menu_matrix()) Option_Area(*m, FOOTER_VERSION).draw_page(page, page_number);
    refresh_menu("Instance_Manager:update_options");
    if (Lumadeck_Master* active = get_active())
        if (Lumadeck* engine = active->display()) engine->refresh_display(false, true, true);
}

void Instance_Manager::draw_option(const Instance_Options::Page& page, int slot, int page_number) {
    Lock lock(*this);
    if (Text_Matrix* m = menu_matrix()) Option_Area(*m, FOOTER_VERSION).draw_option(page, slot, page_number);
}
