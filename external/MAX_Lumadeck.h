// The object behind each `qor_zem` box: one app. It owns the app's display
// engine and output adapter, runs the three host clocks that drive the
// engine's timers and its periodic refresh, and turns the class's messages
// into calls on its engine or on the process-wide instance manager, which
// the first object of the process makes and which outlives every object.
//
// Creation arguments: [app name [app version]] [@attribute value ...]; the
// name defaults to "Unknown", the version to "".
//
// Refresh regimes, fixed at creation:
// - under the DAW with the display-sharing library in use (live master):
//   the refresh clock only sends heartbeats, every 3000 ms;
// - under the DAW without it (m4l): a timed refresh every 100 ms, forced
//   after 15 ticks in which no refresh succeeded;
// - plain: a refresh every `period` ms; every tick is forced until `period`
//   is changed, then after 1500 / period ticks without a successful refresh.
// The clocks run on the host's scheduler; the refresh work is deferred to
// its main thread, and the host drops a deferred refresh of a freed object.
#pragma once

#include <memory>
#include <string>

#include "engine/Lumadeck_Master.h"
#include "MaxCpp6.h"
#include "Qor_Zem_Attributes.h"

class Instance_Manager;
class Lumadeck;
class MAX_Lumadeck_Output;

class MAX_Lumadeck final : public MaxCpp6<MAX_Lumadeck, Qor_Zem_Attributes>, public Lumadeck_Master {
public:
    // Outlets: 0 display status (grabbed, m4l_full), notes and captures;
    // 1 app messages; 2 trace; 3 info.
    static constexpr long INLETS = 2, OUTLETS = 4;
    static constexpr long STATUS_OUTLET = 0, APP_OUTLET = 1, TRACE_OUTLET = 2, INFO_OUTLET = 3;
    static constexpr long MAX_PERIOD = 1500, MIN_PERIOD = 1;
    // Under the DAW without the sharing library: the refresh period, and the
    // ticks after which a refresh is forced.
    static constexpr long M4L_PERIOD = 100;
    static constexpr int M4L_RELOAD = 15;
    // The clocks' periods in ms.
    static constexpr double TIMER_MS = 1000, TIMER_2_MS = 100, HEARTBEAT_MS = 3000;

    // Registers the class's messages and attributes (the class is made).
    static void add_messages();

    MAX_Lumadeck(Box* box, symbol* s, short argc, atom* argv);
    ~MAX_Lumadeck();

    // Lumadeck_Master
    Lumadeck* display() const override { return display_engine.get(); }
    IMAX_Lumadeck_Output* output() const override;
    long period() const override { return fields().period; }
    long m4l() const override { return fields().m4l; }
    int index() const override { return object_index; }
    int object_count() const override { return m_instance; }
    long log_render() const override { return fields().log_render; }
    bool get_live_master() const override { return live_master; }
    long get_async() const override { return fields().async; }

    // Clock callbacks and the deferred refresh (the argument is the object's box).
    static void timer_clock(Box* x);
    static void timer_clock_2(Box* x);
    static void refresh_clock(Box* x);
    static void deferred(Box* x, symbol* s, short argc, atom* argv);
    // Re-arms the refresh clock now with `period` ms.
    void reset_clock();

    // Messages.
    void bang();
    void dump();
    void set_debug(t_atom_long value);
    void set_trace(t_atom_long value);
    void set_log_to_file(t_atom_long value);
    void version();
    void info();
    void open();
    void close();
    void fill(t_atom_long value);
    void matrix(symbol* s, long argc, atom* argv);
    // A rectangle of the screen, or the top-left 960 x 160 (grab), into this
    // app's picture; only apps whose layout captures.
    void capture(symbol* s, long argc, atom* argv);
    void grab();
    void redraw(t_atom_long value);
    void set_m4l_viewport(symbol* s, long argc, atom* argv);
    void close_m4l_viewport(t_atom_long value);
    void restore_m4l_viewport(t_atom_long value);
    void text(symbol* s, long argc, atom* argv);
    void mtext(symbol* s, long argc, atom* argv);
    void note(symbol* s, long argc, atom* argv);
    void mnote(symbol* s, long argc, atom* argv);
    void update(t_atom_long value);
    void prop(symbol* s, long argc, atom* argv);
    void matrix_map(symbol* s, long argc, atom* argv);
    void control_surface(symbol* name);
    void select(symbol* name);
    void show_menu(t_atom_long value);
    void register_app();
    void unregister_app();
    void dump_apps();
    void has_app(symbol* name);
    void option(t_atom_long value);
    void options(symbol* s, long argc, atom* argv);
    void set_option_val(symbol* s, long argc, atom* argv);
    void control(symbol* s, long argc, atom* argv);
    void global_control(symbol* s, long argc, atom* argv);
    void set_master();
    void list(symbol* s, long argc, atom* argv);
    void snapshot(symbol* name);
    // Host-internal.
    void fileusage(void* w);
    void assist(void* b, long place, long index, char* text);
    t_max_err notify(symbol* s, symbol* msg, void* sender, void* data);

    // Objects made so far in the process; freed ones keep their number.
    static int m_instance;

private:
    void read_arguments(short argc, atom* argv);
    void make_manager();
    void start_clocks();
    void _close(bool final);
    bool is_master() const;
    // Clamps `period` to 1..1500, with a warning naming the value given.
    void clamp_period(const char* operation);
    void period_changed();
    void m4l_changed();
    void send_status(const char* selector, int value);

    std::unique_ptr<Lumadeck> display_engine;
    std::unique_ptr<MAX_Lumadeck_Output> output_adapter;
    t_clock* clock_timer = nullptr;
    t_clock* clock_timer_2 = nullptr;
    t_clock* clock_refresh = nullptr;
    int refresh_reload = 0;
    int refresh_countdown = 0;
    bool live_master = false;
    std::string name = "Unknown";
    std::string app_version;
    int object_index = -1;
};
