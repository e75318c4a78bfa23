/*
 * Implements a host object that routes its messages either to its own Lumadeck display engine
 * (always instance 0) or to the process-wide Instance_Manager. The constructor builds the output
 * adapter, the manager (first object only) and the engine inside a critical region. It then clamps
 * the period and arms three clocks. Two timer clocks re-arm themselves. The refresh clock defers
 * work to the main thread, where a live master sends a heartbeat and any other object refreshes,
 * forcing a redraw after a run of failed ticks. The destructor closes the object and makes the
 * manager forget it before the clocks, the engine and the output are torn down, in that order.
 */
#include "MAX_Lumadeck.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "AtomList.h"
#include "Atoms.h"
#include "Critical_Region.h"
#include "apps/Instance_Manager.h"
#include "engine/Lumadeck.h"
#include "MAXEnv.h"
#include "MAX_Lumadeck_Output.h"
#include "Push2_Frame.h"
#include "Qor_Zem_Class.h"
#include "link/push2_usb.h"

// Counts every object created in the process and is never decremented; each object takes the next
// value as object_index, so the first one gets 0.
int MAX_Lumadeck::m_instance = 0;

namespace {

constexpr const char* DEFAULT_NAME = "Unknown";
// Indexed by outlet number in assist and sized OUTLETS.
constexpr const char* OUTLET_TEXTS[MAX_Lumadeck::OUTLETS] = {"Display open status", "Reserved", "Trace", "Info"};
constexpr const char* INLET_TEXT = "All commands";
constexpr size_t CUSTOM_LINE_BYTES = 64;

// set_m4l_viewport: the atoms by position, and what a missing one means.
enum Viewport_Arg { VP_INDEX, VP_SHOW, VP_X, VP_Y, VP_W, VP_H, VP_XO, VP_YO, VP_FADE, VP_COUNT };
// The default for each position: width and height cover the full frame, and fade -1 means no fade.
constexpr long VIEWPORT_DEFAULTS[VP_COUNT] = {0, 1, 0, 0, Push2_Frame::WIDTH, Push2_Frame::HEIGHT, 0, 0, -1};
constexpr const char* VIEWPORT_NAMES[VP_COUNT] = {"instance", "show", "x", "y", "width", "height",
                                                  "x offset", "y offset", "fade"};
// Fade values given by the user are clamped to 0 through FADE_STEPS - 1.
constexpr long FADE_MAX = Lumadeck::FADE_STEPS - 1;
constexpr long NO_FADE = -1;

AtomList message_list(symbol* s, long argc, atom* argv) {
    // AtomList takes a short count, so argc is clamped first: 40000 becomes SHRT_MAX instead of
    // wrapping negative, and a negative argc becomes 0.
    return AtomList(s, short(std::clamp<long>(argc, 0, SHRT_MAX)), argv, false);
}

}  // namespace

// ---------------------------------------------------------------- the class

void MAX_Lumadeck::add_messages() {
    add_method<&MAX_Lumadeck::bang>("bang");
    add_method<&MAX_Lumadeck::dump>("dump");
    add_method<&MAX_Lumadeck::set_debug>("set_debug");
    add_method<&MAX_Lumadeck::set_trace>("set_trace");
    add_method<&MAX_Lumadeck::set_log_to_file>("set_log_to_file");
    add_method<&MAX_Lumadeck::version>("version");
    add_method<&MAX_Lumadeck::info>("info");
    add_method<&MAX_Lumadeck::open>("open");
    add_method<&MAX_Lumadeck::close>("close");
    add_method<&MAX_Lumadeck::fill>("fill");
    add_method<&MAX_Lumadeck::matrix>("matrix");
    add_method<&MAX_Lumadeck::capture>("capture");
    add_method<&MAX_Lumadeck::redraw>("redraw");
    add_method<&MAX_Lumadeck::set_m4l_viewport>("set_m4l_viewport");
    add_method<&MAX_Lumadeck::close_m4l_viewport>("close_m4l_viewport");
    add_method<&MAX_Lumadeck::restore_m4l_viewport>("restore_m4l_viewport");
    add_method<&MAX_Lumadeck::grab>("grab");
    add_method<&MAX_Lumadeck::text>("text");
    add_method<&MAX_Lumadeck::mtext>("mtext");
    add_method<&MAX_Lumadeck::note>("note");
    add_method<&MAX_Lumadeck::mnote>("mnote");
    add_method<&MAX_Lumadeck::update>("update");
    add_method<&MAX_Lumadeck::prop>("prop");
    add_method<&MAX_Lumadeck::matrix_map>("matrix_map");
    add_method<&MAX_Lumadeck::control_surface>("control_surface");
    add_method<&MAX_Lumadeck::select>("select");
    add_method<&MAX_Lumadeck::show_menu>("show_menu");
    add_method<&MAX_Lumadeck::register_app>("register_app");
    add_method<&MAX_Lumadeck::unregister_app>("unregister_app");
    add_method<&MAX_Lumadeck::dump_apps>("dump_apps");
    add_method<&MAX_Lumadeck::has_app>("has_app");
    add_method<&MAX_Lumadeck::option>("option");
    add_method<&MAX_Lumadeck::options>("options");
    add_method<&MAX_Lumadeck::set_option_val>("set_option_val");
    add_method<&MAX_Lumadeck::control>("control");
    add_method<&MAX_Lumadeck::global_control>("global_control");
    add_method<&MAX_Lumadeck::set_master>("set_master");

    // Attributes bound to Qor_Zem_Attributes fields; a change to one reaches notify as
    // attr_modified.
    add_attribute("mode", &Qor_Zem_Attributes::mode);
    add_attribute("m4l", &Qor_Zem_Attributes::m4l);
    add_attribute("kill_live", &Qor_Zem_Attributes::kill_live);
    add_attribute("log_render", &Qor_Zem_Attributes::log_render);
    add_attribute("period", &Qor_Zem_Attributes::period);
    add_attribute("async", &Qor_Zem_Attributes::async);

    add_method<&MAX_Lumadeck::list>("list");
    add_method<&MAX_Lumadeck::fileusage>("fileusage");
    // Without a name the shown frame goes to the snapshot file.
    add_method<&MAX_Lumadeck::snapshot>("snapshot", true);
    add_method<&MAX_Lumadeck::assist>("assist");
    add_method<&MAX_Lumadeck::notify>("notify");
}

// ---------------------------------------------------------------- lifecycle

MAX_Lumadeck::MAX_Lumadeck(Box* box, symbol* /*s*/, short argc, atom* argv) : MaxCpp6(box) {
    // The outlets must exist before the output adapter below is given outlets().
    setup_io(INLETS, OUTLETS, INFO_OUTLET, TRACE_OUTLET);
    // Attribute arguments are applied first, so fields() already hold the @ values when the m4l
    // checks below read them.
    attr_args_process(host_object(), argc, argv);
    read_arguments(argc, argv);
    // Assigned before make_manager, which checks for object_index 0.
    object_index = m_instance++;
    {
        Critical_Region region;
        output_adapter = std::make_unique<MAX_Lumadeck_Output>(outlets(), name.c_str(), int(INFO_OUTLET),
                                                               int(TRACE_OUTLET), g_banner);
        // make_manager needs the output adapter, so it follows it; the engine comes after, once
        // the manager exists.
        make_manager();
        display_engine = std::make_unique<Lumadeck>(this, output_adapter.get(), name, app_version, object_index);
        Instance_Manager* manager = Instance_Manager::instance();
        // An object is a live master only when m4l is set and the manager's USB link is custom.
        live_master = fields().m4l != 0 && manager->get_USB()->is_custom();
        // The first object to reach this line while no master is set becomes the master.
        if (!manager->get_master()) manager->set_master(this, true);
    }
    // A period given at creation is held to the same bounds as a later one:
    // 0 or less would re-arm the refresh clock without pause.
    clamp_period("@period");
    // The clocks start after the clamp, so the refresh clock's first delay uses a bounded period.
    start_clocks();
    // An m4l object that is not a live master refreshes on the engine's timer. Its later re-arms
    // read M4L_PERIOD, and its forced-refresh countdown starts at M4L_RELOAD.
    if (fields().m4l != 0 && !live_master) {
        display_engine->on_timer = true;
        fields().period = M4L_PERIOD;
        refresh_reload = refresh_countdown = M4L_RELOAD;
    }
}

MAX_Lumadeck::~MAX_Lumadeck() {
    // m4l objects leave the manager's app list before the display is closed.
    if (fields().m4l != 0) unregister_app();
    _close(true);
    // Only now, with the closing frame sent: the manager and the link drop
    // every pointer to this object while its engine and output still exist.
    Instance_Manager::instance()->forget(this);
    // Each clock is unset before it is freed, so no pending tick fires into a freed object; clocks
    // that are null are skipped.
    for (t_clock** clock : {&clock_timer, &clock_timer_2, &clock_refresh}) {
        if (!*clock) continue;
        clock_unset(*clock);
        object_free(*clock);
        *clock = nullptr;
    }
    // The engine goes before the adapter it was built with.
    display_engine.reset();
    output_adapter.reset();
}

// Arguments before the first "@attribute": the app's name, then its version.
void MAX_Lumadeck::read_arguments(short argc, atom* argv) {
    // attr_args_offset counts the atoms before the first @attribute, e.g. "Mixer 2 @m4l 1" gives
    // 2: the name Mixer and the version text "2".
    const long plain = attr_args_offset(argc, argv);
    if (plain >= 1) name = atom_getsym(&argv[0])->s_name;
    if (plain >= 2) app_version = atom_text(argv[1]);
}

// The first object of the process makes the manager; it is never freed.
void MAX_Lumadeck::make_manager() {
    // Later objects return here, so only the first object's adapter is handed to the manager.
    if (Instance_Manager::instance()) return;
    auto* manager = new Instance_Manager(this, output_adapter.get());
    Instance_Manager::set_instance(manager);
    Push2_USB* usb = manager->get_USB();
    if (object_index == 0) usb->set_use_zem(false);
    if (!usb->is_custom()) return;
    // The version packs one digit per part: 123 gives 123/100 = 1, (123%100)/10 = 2 and 123%10 =
    // 3, printed as 1.2.3.
    const int v = usb->version;
    char line[CUSTOM_LINE_BYTES];
    std::snprintf(line, sizeof line, "Using custom libusb: %d.%d.%d", v / 100, (v % 100) / 10, v % 10);
    object_post(host_object(), "%s", line);
}

void MAX_Lumadeck::start_clocks() {
    clock_timer = clock_new(m_box, as_method(&MAX_Lumadeck::timer_clock));
    clock_timer_2 = clock_new(m_box, as_method(&MAX_Lumadeck::timer_clock_2));
    clock_refresh = clock_new(m_box, as_method(&MAX_Lumadeck::refresh_clock));
    clock_fdelay(clock_timer, TIMER_MS);
    clock_fdelay(clock_timer_2, TIMER_2_MS);
    // A live master ticks at the heartbeat interval instead of the period.
    clock_fdelay(clock_refresh, live_master ? HEARTBEAT_MS : double(fields().period));
}

IMAX_Lumadeck_Output* MAX_Lumadeck::output() const {
    return output_adapter.get();
}

bool MAX_Lumadeck::is_master() const {
    Instance_Manager* manager = Instance_Manager::instance();
    // False while no manager exists.
    return manager && manager->get_master() == this;
}

void MAX_Lumadeck::send_status(const char* selector, int value) {
    output_adapter->output_mess(int(STATUS_OUTLET), MAXEnv::gensym(selector), value);
}

// ---------------------------------------------------------------- clocks

void MAX_Lumadeck::timer_clock(Box* x) {
    // Max passes the box, and self leads back to the owning object.
    MAX_Lumadeck* self = x->self;
    self->display_engine->update_timers();
    clock_fdelay(self->clock_timer, TIMER_MS);
}

void MAX_Lumadeck::timer_clock_2(Box* x) {
    MAX_Lumadeck* self = x->self;
    self->display_engine->update_timers_2();
    clock_fdelay(self->clock_timer_2, TIMER_2_MS);
}

// The refresh itself runs on the main thread; the period is read at each re-arm.
void MAX_Lumadeck::refresh_clock(Box* x) {
    MAX_Lumadeck* self = x->self;
    // Only the refresh is deferred; the clock is re-armed right away without waiting for it.
    defer(x, as_method(&MAX_Lumadeck::deferred), nullptr, 0, nullptr);
    clock_fdelay(self->clock_refresh, self->live_master ? HEARTBEAT_MS : double(self->fields().period));
}

void MAX_Lumadeck::reset_clock() {
    // Restarts the wait before the next refresh tick using the current period, never the heartbeat
    // interval.
    clock_fdelay(clock_refresh, double(fields().period));
}

// A forced refresh comes after refresh_reload ticks in which no refresh
// succeeded; with refresh_reload 0 or 1 every tick is forced.
void MAX_Lumadeck::deferred(Box* x, symbol*, short, atom*) {
    MAX_Lumadeck* self = x->self;
    if (!self) return;
    if (self->live_master) {
        if (Instance_Manager* manager = Instance_Manager::instance()) manager->get_USB()->send_heartbeat();
        return;
    }
    // Trace with reload 3 and countdown 3: on the first tick n = 3 leaves 2 and does not force, n
    // = 2 leaves 1, and n = 1 forces and reloads 3. A successful refresh on any tick reloads the
    // countdown.
    const int n = self->refresh_countdown;
    self->refresh_countdown = n <= 1 ? self->refresh_reload : n - 1;
    if (self->display_engine->refresh_display(true, true, n < 2)) self->refresh_countdown = self->refresh_reload;
}

// ---------------------------------------------------------------- attributes

void MAX_Lumadeck::clamp_period(const char* operation) {
    const long given = fields().period;
    // The warning appears only when the clamp changed the value.
    fields().period = std::clamp(given, MIN_PERIOD, MAX_PERIOD);
    if (fields().period != given)
        output_adapter->warn("%s: period %ld out of range, set to %ld", operation, given, long(fields().period));
}

void MAX_Lumadeck::period_changed() {
    clamp_period("period");
    // With the period bounded to at least MIN_PERIOD, reload is MAX_PERIOD / period in integer
    // ticks, e.g. a period one quarter of MAX_PERIOD gives 4. A forced refresh thus comes about
    // one MAX_PERIOD after the last success.
    refresh_reload = refresh_countdown = int(MAX_PERIOD / fields().period);
}

void MAX_Lumadeck::m4l_changed() {
    const bool on = fields().m4l != 0;
    display_engine->on_timer = on;
    // This sets the period directly and leaves refresh_reload and refresh_countdown as they were.
    fields().period = on ? M4L_PERIOD : MAX_PERIOD;
}

t_max_err MAX_Lumadeck::notify(symbol* /*s*/, symbol* msg, void* /*sender*/, void* data) {
    // Every notification is answered with MAX_ERR_NONE; only attr_modified leads to any action.
    if (msg != MAXEnv::gensym("attr_modified")) return MAX_ERR_NONE;
    auto* attr_name = static_cast<symbol*>(object_method(data, MAXEnv::gensym("getname")));
    if (!attr_name) return MAX_ERR_NONE;
    const char* changed = attr_name->s_name;
    // These are prefix matches, so any attribute name beginning with mode, period or m4l takes
    // that branch.
    if (std::strncmp(changed, "mode", 4) == 0) {
        // Clamping to the int range before the cast keeps an out-of-range value from wrapping onto
        // a valid mode.
        const int mode = int(std::clamp<t_atom_long>(fields().mode, INT_MIN, INT_MAX));
        display_engine->mode(0, static_cast<Lumadeck::Mode>(mode), false);
    } else if (std::strncmp(changed, "period", 6) == 0) {
        period_changed();
    } else if (std::strncmp(changed, "m4l", 3) == 0) {
        m4l_changed();
    }
    return MAX_ERR_NONE;
}

// ---------------------------------------------------------------- host-internal

void MAX_Lumadeck::fileusage(void* w) {
    // Each jitter class file for this host version is reported as a file the object uses.
    for (const char* file : Qor_Zem_Class::jitter_classes(maxversion())) fileusage_addfilename(w, 0, file);
}

void MAX_Lumadeck::assist(void* /*b*/, long place, long index, char* text) {
    const char* description = nullptr;
    // Only inlet 0 is described; any other inlet or outlet index leaves text untouched.
    if (place == ASSIST_INLET && index == 0) description = INLET_TEXT;
    else if (place == ASSIST_OUTLET && index >= 0 && index < OUTLETS) description = OUTLET_TEXTS[index];
    if (description && text) strncpy_zero(text, description, ASSIST_STRING_MAX);
}

// ---------------------------------------------------------------- messages: the object

void MAX_Lumadeck::bang() {
    // A plain refresh with none of the timer's flags, so it is never forced.
    display_engine->refresh_display(false, false, false);
}

void MAX_Lumadeck::dump() {
    display_engine->dump();
    output_adapter->info("live_master: %d\n", live_master);
}

void MAX_Lumadeck::set_debug(t_atom_long value) {
    output_adapter->set_debug(value != 0);
}

void MAX_Lumadeck::set_trace(t_atom_long value) {
    output_adapter->set_trace(value != 0);
}

void MAX_Lumadeck::set_log_to_file(t_atom_long value) {
    output_adapter->set_log_to_file(value != 0, true);
}

void MAX_Lumadeck::version() {
    output_adapter->output_mess(int(INFO_OUTLET), MAXEnv::gensym("version"), Qor_Zem_Class::VERSION);
}

void MAX_Lumadeck::info() {
    Qor_Zem_Class::_info(host_object());
}

void MAX_Lumadeck::open() {
    Instance_Manager* manager = Instance_Manager::instance();
    // When the manager refuses, grabbed 0 is reported and the engine is not opened.
    if (!manager->open(this, name, app_version, fields().m4l != 0)) {
        send_status("grabbed", 0);
        return;
    }
    // Only non-m4l objects are told their master state here.
    if (fields().m4l == 0) output_adapter->multi("master", is_master() ? 1 : 0);
    // The banner shows on the first open of the process only.
    const bool first_open = manager->first_open.exchange(false);
    send_status("grabbed", display_engine->open(first_open) ? 1 : 0);
}

void MAX_Lumadeck::close() {
    _close(false);
}

void MAX_Lumadeck::_close(bool final) {
    Instance_Manager* manager = Instance_Manager::instance();
    // final is true only from the destructor; when the manager refuses, the engine is left open.
    if (!manager->close(this, name, fields().m4l != 0, final)) return;
    // The banner goes out on the first close of the process only.
    display_engine->close(manager->first_close.exchange(false));
}

// ---------------------------------------------------------------- messages: the display engine

void MAX_Lumadeck::fill(t_atom_long value) {
    // Instance 0 is this object's own; the same index is used for every engine message below.
    display_engine->fill(0, int(value));
}

void MAX_Lumadeck::matrix(symbol* s, long argc, atom* argv) {
    display_engine->matrix(0, message_list(s, argc, argv));
}

void MAX_Lumadeck::capture(symbol* s, long argc, atom* argv) {
    display_engine->capture(0, message_list(s, argc, argv));
}

// The same as a capture message with no arguments.
void MAX_Lumadeck::grab() {
    display_engine->capture(0, AtomList());
}

void MAX_Lumadeck::redraw(t_atom_long value) {
    display_engine->redraw(0, value != 0);
}

// Atoms by position (instance, show, x, y, width, height, x offset, y
// offset, fade), missing ones at their defaults, values other than -1
// ("keep") held to the display before they reach the link.
void MAX_Lumadeck::set_m4l_viewport(symbol* /*s*/, long argc, atom* argv) {
    // v starts at the defaults, and the given atoms overwrite it by position; atoms beyond
    // VP_COUNT are ignored.
    long v[VP_COUNT];
    std::copy(std::begin(VIEWPORT_DEFAULTS), std::end(VIEWPORT_DEFAULTS), v);
    for (long i = 0; i < std::min<long>(argc, VP_COUNT); ++i) {
        // One non-number rejects the whole message, and nothing reaches the engine.
        if (!is_number(argv[i])) {
            output_adapter->err("set_m4l_viewport: Invalid %s: %s", VIEWPORT_NAMES[i], atom_text(argv[i]).c_str());
            return;
        }
        v[i] = long(atom_getlong(&argv[i]));
    }
    // Instances from ALL_APPS up to MAX_INSTANCES - 1 are accepted.
    if (v[VP_INDEX] < Lumadeck::ALL_APPS || v[VP_INDEX] >= Lumadeck::MAX_INSTANCES) {
        output_adapter->err("set_m4l_viewport: Invalid instance: %ld", v[VP_INDEX]);
        return;
    }
    // The values as given, kept before clamping so the warnings can compare against them.
    const long given[VP_COUNT] = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
    constexpr long W = Push2_Frame::WIDTH, H = Push2_Frame::HEIGHT;
    // -1 keeps the value the engine has; only the values given are held.
    const auto hold = [&v](int i, long high) {
        if (v[i] != Lumadeck::KEEP) v[i] = std::clamp(v[i], 0L, high);
    };
    // A kept origin counts as 0 when bounding the size.
    const auto origin = [&v](int i) { return v[i] == Lumadeck::KEEP ? 0L : v[i]; };
    hold(VP_X, W);
    // Width is bounded by what remains right of x: x = W - 60 caps width at 60, even when the
    // width was left at its default.
    hold(VP_W, W - origin(VP_X));
    hold(VP_Y, H);
    hold(VP_H, H - origin(VP_Y));
    hold(VP_XO, W);
    hold(VP_YO, H);
    // Fade is clamped to 0 through FADE_MAX unless it is -1, which passes through unchanged.
    if (v[VP_FADE] != NO_FADE) v[VP_FADE] = std::clamp(v[VP_FADE], 0L, FADE_MAX);
    // Only what was given is reported: a default height may shrink below a given y.
    for (int i = VP_X; i < std::min<long>(argc, VP_COUNT); ++i)
        if (v[i] != given[i])
            output_adapter->warn("set_m4l_viewport: %s %ld out of range, set to %ld", VIEWPORT_NAMES[i], given[i], v[i]);
    // The link takes the fade the other way round: 0 shows the app's picture fully.
    const int fade = v[VP_FADE] == NO_FADE ? int(NO_FADE) : int(FADE_MAX - v[VP_FADE]);
    // Show is true only for exactly 1. A given fade of 0 reaches the engine as FADE_MAX and
    // FADE_MAX as 0.
    display_engine->set_m4l_viewport(int(v[VP_INDEX]), v[VP_SHOW] == 1, int(v[VP_X]), int(v[VP_Y]), int(v[VP_W]),
                                     int(v[VP_H]), int(v[VP_XO]), int(v[VP_YO]), fade);
}

void MAX_Lumadeck::close_m4l_viewport(t_atom_long value) {
    // The same instance bounds as set_m4l_viewport.
    if (value < Lumadeck::ALL_APPS || value >= Lumadeck::MAX_INSTANCES) {
        output_adapter->err("close_m4l_viewport: Invalid instance: %ld", long(value));
        return;
    }
    display_engine->close_m4l_viewport(int(value));
}

void MAX_Lumadeck::restore_m4l_viewport(t_atom_long value) {
    if (value < Lumadeck::ALL_APPS || value >= Lumadeck::MAX_INSTANCES) {
        output_adapter->err("restore_m4l_viewport: Invalid instance: %ld", long(value));
        return;
    }
    display_engine->restore_m4l_viewport(int(value));
}

void MAX_Lumadeck::text(symbol* s, long argc, atom* argv) {
    display_engine->text(0, message_list(s, argc, argv), false);
}

void MAX_Lumadeck::mtext(symbol* s, long argc, atom* argv) {
    display_engine->text(0, message_list(s, argc, argv), true);
}

void MAX_Lumadeck::note(symbol* s, long argc, atom* argv) {
    display_engine->note(0, message_list(s, argc, argv), false);
}

void MAX_Lumadeck::mnote(symbol* s, long argc, atom* argv) {
    display_engine->note(0, message_list(s, argc, argv), true);
}

// Only 0, 1 and 2 have meanings of their own; a value beyond an int stays
// "any other value" instead of wrapping onto one of them.
void MAX_Lumadeck::update(t_atom_long value) {
    display_engine->update(0, int(std::clamp<t_atom_long>(value, INT_MIN, INT_MAX)));
}

void MAX_Lumadeck::prop(symbol* s, long argc, atom* argv) {
    display_engine->prop(0, message_list(s, argc, argv));
}

// Accepted and left without effect.
void MAX_Lumadeck::matrix_map(symbol*, long, atom*) {}

void MAX_Lumadeck::list(symbol* s, long argc, atom* argv) {
    display_engine->list(0, message_list(s, argc, argv));
}

void MAX_Lumadeck::snapshot(symbol* matrix_name) {
    // A null symbol is passed on as an empty name.
    display_engine->snapshot(0, matrix_name ? matrix_name->s_name : "");
}

// ---------------------------------------------------------------- messages: the instance manager

void MAX_Lumadeck::control_surface(symbol* surface) {
    // Manager-level messages from an object that is not master are dropped without a reply.
    if (is_master()) Instance_Manager::instance()->control_surface(surface->s_name);
}

void MAX_Lumadeck::select(symbol* app) {
    if (is_master()) Instance_Manager::instance()->select(app->s_name, false, false);
}

void MAX_Lumadeck::show_menu(t_atom_long value) {
    if (is_master()) Instance_Manager::instance()->show_menu(value == 1);
}

void MAX_Lumadeck::register_app() {
    output_adapter->debug("register app: instance: %d, name: %s", object_index, name.c_str());
    Instance_Manager* manager = Instance_Manager::instance();
    // A refused app has been told why by the manager, and gets the same
    // answers as any other: whether it is master, whether the display is shared.
    manager->add(name, app_version, this);
    // Sent whether or not the manager accepted the app.
    output_adapter->multi("master", is_master() ? 1 : 0);
    // m4l_full is 1 when the manager's USB link is custom.
    send_status("m4l_full", manager->get_USB()->is_custom() ? 1 : 0);
}

void MAX_Lumadeck::unregister_app() {
    output_adapter->debug("unregister app: instance: %d, name: %s", object_index, name.c_str());
    Instance_Manager::instance()->remove(name, this);
}

void MAX_Lumadeck::dump_apps() {
    Instance_Manager::instance()->dump_apps();
}

void MAX_Lumadeck::has_app(symbol* app) {
    if (!is_master()) return;
    // The reply is the list has_app, the app's name, then 1 or 0.
    AtomList answer(MAXEnv::gensym("has_app"));
    answer.push(app);
    answer.push(Instance_Manager::instance()->has_app(app->s_name) ? 1 : 0);
    output_adapter->multi(answer);
}

void MAX_Lumadeck::option(t_atom_long value) {
    // Options are keyed by this object's name.
    Instance_Manager::instance()->option(name, value);
}

void MAX_Lumadeck::options(symbol* s, long argc, atom* argv) {
    Instance_Manager::instance()->options(name, message_list(s, argc, argv));
}

void MAX_Lumadeck::set_option_val(symbol* s, long argc, atom* argv) {
    Instance_Manager::instance()->set_option_val(name, message_list(s, argc, argv));
}

void MAX_Lumadeck::control(symbol* s, long argc, atom* argv) {
    Instance_Manager::instance()->control(name, message_list(s, argc, argv), false);
}

void MAX_Lumadeck::global_control(symbol* s, long argc, atom* argv) {
    // The same path as control, with the global flag set.
    Instance_Manager::instance()->control(name, message_list(s, argc, argv), true);
}

void MAX_Lumadeck::set_master() {
    // Makes this object master unconditionally, with the same flag as at construction.
    Instance_Manager::instance()->set_master(this, true);
}
