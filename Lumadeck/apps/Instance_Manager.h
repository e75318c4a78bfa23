// The one process-wide registry through which several host objects ("apps")
// share the single display. It holds the controller link and lends it to
// every display engine, keeps the registered apps by name (at most 7, in
// name order), chooses the master (whose engine owns the app menu and whose
// output carries the manager's log) and the active app (whose picture is
// shown), draws the app menu, relays `control` lists between apps and
// replays them to apps that join or become active, and opens and closes the
// link on behalf of the objects.
//
// The process-wide manager: the first host object makes it inside the
// host's critical region and hands it to set_instance(); it is never freed.
// instance() is where display engines and the objects find it. Tests may
// make and end managers of their own: a manager that ends while it is the
// process-wide one clears that pointer.
//
// Objects: an app is a Lumadeck_Master, never owned. An object that is
// freed calls close(..., final true) and, once its display engine has sent
// its closing frame, forget(); the manager then drops every pointer to it
// (master, output, menu, the link's master and output), handing them to
// the next live app.
//
// Threads: every operation takes the manager's lock (Lock: the host's
// critical region, then the recursive mutex), so they may call each other.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AtomList.h"
#include "Critical_Region.h"
#include "apps/Instance_Options.h"
#include "link/push2_usb.h"

class IMAX_Lumadeck_Output;
class Lumadeck;
class Lumadeck_Instance;
class Lumadeck_Master;
class Text_Matrix;

class Instance_Manager {
public:
    static constexpr int MAX_APPS = 7;
    // The menu: one column per app, the last column is the footer.
    static constexpr int MENU_COLS = 8, MENU_ROWS = 4, FOOTER_COL = 7;

    // The manager's lock: the host's critical region first, then the
    // manager's mutex (see Critical_Region.h for the order).
    class Lock {
    public:
        explicit Lock(Instance_Manager& manager) : lock(manager.mutex) {}

    private:
        Critical_Region region;
        std::unique_lock<std::recursive_mutex> lock;
    };

    static Instance_Manager* instance();
    static void set_instance(Instance_Manager* manager);

    // The creator is not stored: the creating object calls set_master next.
    Instance_Manager(Lumadeck_Master* creator, IMAX_Lumadeck_Output* output);
    ~Instance_Manager();
    Instance_Manager(const Instance_Manager&) = delete;
    Instance_Manager& operator=(const Instance_Manager&) = delete;

    Push2_USB* get_USB() { return &usb; }

    // Registers an app under its name. An eighth app, or another app under
    // a name registered already (which keeps its first app), is refused:
    // false, with one warning on the refused app's output. With seven apps
    // registered, an app adding itself again is also answered false, without
    // a warning, and is sent nothing.
    bool add(const std::string& name, const std::string& version, Lumadeck_Master* app);
    // Makes an app master (rebuilding the menu for its engine), or none.
    void set_master(Lumadeck_Master* app, bool notify_all);
    // Unregisters the app of that name. With an app given, only that app:
    // another object registered under the same name stays.
    void remove(const std::string& name, Lumadeck_Master* app);
    // First registered app whose engine is active, or null.
    Lumadeck_Master* get_active();
    Lumadeck_Master* get_master();
    // Makes the app of that name active. A name starting with a digit is an
    // index into the menu as last shown.
    bool select(const std::string& name, bool make_master, bool quiet);
    void create_app_menu(Lumadeck_Master* app);
    void draw_menu();
    void show_menu(bool on);
    bool is_menu_shown() const { return menu_shown; }
    // The app menu instance; callers hold the lock. Null without a master.
    Lumadeck_Instance* menu() const { return app_menu.get(); }
    bool has_app(const std::string& name);
    void dump_apps();
    void control_surface(const std::string& name);
    // Relays a control list (to every app with global, else to the active
    // one) and keeps it under its first atom's name for replay.
    bool control(const std::string& name, const AtomList& list, bool global);
    // Registers (unless m4l) and selects the app, and opens the link when
    // it is not open yet. False, and nothing opened, for an app that cannot
    // be registered (see add), also under m4l.
    bool open(Lumadeck_Master* app, const std::string& name, const std::string& version, bool m4l);
    // Unregisters (unless m4l) or deactivates; true when the object is to
    // close its display engine, which then sends the closing frame and
    // closes the link: after the last app that opened the display, or, by
    // the close message under m4l, for the whole group. While the display
    // stays open the app's picture gives way to another's. final: the
    // object is being freed.
    bool close(Lumadeck_Master* app, const std::string& name, bool m4l, bool final);
    // An object being freed, after its close: no pointer to it, its engine
    // or its output stays, here or in the link.
    void forget(Lumadeck_Master* app);

    // The options message of an app: a page of slots, "clear", or "page" n.
    // True when the app's options changed.
    bool options(const std::string& name, const AtomList& list);
    // The set_option_val message of an app: an option's name and value.
    bool set_option_val(const std::string& name, const AtomList& list);
    // A press on a slot of the active app's current page (the name is the
    // sender's and not used); the active app receives `option` label value.
    bool option(const std::string& name, t_atom_long slot);
    // Redraws the option area from a page; page_number is what a page
    // button shows (-1: "1"). The menu and the active app's display follow.
    void update_options(const Instance_Options::Page& page, int page_number);
    // Draws one slot of a page in its column of the option area.
    void draw_option(const Instance_Options::Page& page, int slot, int page_number);

    // Read and cleared by the objects: the banner shows at the first open
    // and at the first close of the process only.
    std::atomic<bool> first_open{true};
    std::atomic<bool> first_close{true};

private:
    IMAX_Lumadeck_Output& log() const;
    bool may_register(const std::string& name, Lumadeck_Master* app);
    void hand_master_on(const Lumadeck_Master* leaving);
    void add_opener(Lumadeck_Master* app);
    // The engine whose picture is shown: the active registered app's, else
    // that of an app that opened the display without registering.
    Lumadeck* shown_engine();
    // An app closed while the display stays open for others: its picture
    // and viewports give way, and when no picture is left to show, the
    // first other app that has the display open shows its own.
    void hand_display_on(Lumadeck_Master* leaving);
    // active 0 0 to every registered app, or to those not shown.
    void tell_not_shown(bool whole_group);
    std::string resolve_menu_name(const std::string& name, bool& valid) const;
    void send_active(Lumadeck_Master* app, bool on, bool selected);
    void send_control_states(Lumadeck_Master* app, const std::string& name);
    Instance_Options* options_of(const std::string& name);
    bool is_active(const std::string& name);
    void refresh_menu(const char* caller);
    void set_cell(int col, int row, const std::string& text);
    void set_cell_bg(int col, int row, const float* colour);
    Text_Matrix* menu_matrix() const;

    std::map<std::string, Lumadeck_Master*> apps;
    // The option pages of each registered app, under the same names.
    std::map<std::string, Instance_Options> app_options;
    std::recursive_mutex mutex;
    std::vector<std::string> menu_names;
    std::map<std::string, AtomList> control_states;
    // The apps whose open succeeded and that have not closed since, in the
    // order they opened; the display closes after the last of them.
    std::vector<Lumadeck_Master*> openers;
    Lumadeck_Master* master = nullptr;
    Push2_USB usb;
    std::unique_ptr<Lumadeck_Instance> app_menu;
    std::string surface;
    std::atomic<bool> menu_shown{false};
    IMAX_Lumadeck_Output* output;
};
