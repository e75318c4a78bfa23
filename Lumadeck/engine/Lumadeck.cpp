/*
 * Runs one app's display engine. It owns up to MAX_INSTANCES instances and applies the app's
 * built-in layout on construction. On open it shows and later fades the banner. Each message
 * operation changes one instance and is then followed by refresh_display. refresh_display decides
 * whether a frame is due, collects the active instance's updates under its mutex, and sends the
 * instance's buffer, the manager's menu or the link's banner buffer. The active slot is static and
 * shared by every engine. Viewport calls reach the link only while no banner or menu is shown and
 * the link can take them.
 */
#include "engine/Lumadeck.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "AtomList.h"
#include "Atoms.h"
#include "engine/Banner.h"
#include "engine/Builtin_Layouts.h"
#include "Critical_Region.h"
#include "IMAX_Lumadeck_Output.h"
#include "apps/Instance_Manager.h"
#include "engine/Jit_Frame_Matrix.h"
#include "engine/Lumadeck_Instance.h"
#include "engine/Lumadeck_Master.h"
#include "push1/Push1_Layout.h"
#include "capture/Screen_Capture.h"
#include "Silent_Output.h"
#include "link/push2_usb.h"

// Incremented by each constructor.
int Lumadeck::m_instance = 0;
// Slot used by active_slot and by resolve for instance -1, the same for every engine.
int Lumadeck::m_active_instance = 0;

namespace {

using Clock = std::chrono::steady_clock;

// The only matrix size the `matrix` message accepts: the display's.
constexpr long MATRIX_W = Push2_Frame::WIDTH;
constexpr long MATRIX_H = Push2_Frame::HEIGHT;
// Slots a `matrix` message may name: the whole screen or a text matrix.
constexpr long FIRST_SLOT = Lumadeck_Instance::WHOLE_SCREEN;
constexpr long LAST_SLOT = Lumadeck_Instance::MATRIX_SLOTS - 1;

int ms_since(Clock::time_point start) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

unsigned thread_number() {
    return unsigned(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}

// Bytes a conversion reads from a matrix of that many planes: 160 rows of
// finished pixels for 1, one byte per plane of each pixel for 3 and 4, and
// nothing for the plane counts it passes over.
size_t conversion_bytes(long planes) {
    // With 4 planes the branch below needs 960 x 160 x 4 = 614400 bytes.
    if (planes == 1) return size_t(Push2_Frame::PIXEL_BYTES) * MATRIX_H;
    if (planes == 3 || planes == 4) return size_t(MATRIX_W * MATRIX_H * planes);
    // Zero makes check_data pass without looking at the data.
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- construction

Lumadeck::Lumadeck(Lumadeck_Master* master, IMAX_Lumadeck_Output* output, const std::string& name,
                   const std::string& version, int /*index*/)
    : master(master),
      output(output),
      name(name),
      version(version),
      usb(Instance_Manager::instance() ? Instance_Manager::instance()->get_USB() : nullptr) {
    // Instance 0 must exist before create_specific, because every layout starts from
    // get_instance(0).
    create_instance(0);
    create_specific();
    ++m_instance;
}

Lumadeck::~Lumadeck() {
    stop_banner_clock();
    destroy_instance(0);
}

void Lumadeck::create_specific() {
    // Cleared first, so a name with no layout leaves every flag off.
    features = Features{};
    Builtin_Layouts::apply(*this);
}

IMAX_Lumadeck_Output& Lumadeck::log() const {
    return output ? *output : Silent_Output::instance();
}

Lumadeck_Instance* Lumadeck::create_instance(int slot) {
    log().debug("create_instance: %d", slot);
    // An out-of-range or occupied slot gives null; an existing instance is never replaced.
    if (slot < 0 || slot >= MAX_INSTANCES || instances[slot]) return nullptr;
    instances[slot] = std::make_unique<Lumadeck_Instance>(this, slot, "", true);
    return instances[slot].get();
}

bool Lumadeck::destroy_instance(int slot) {
    if (slot < 0 || slot >= MAX_INSTANCES || !instances[slot]) return false;
    instances[slot].reset();
    return true;
}

Lumadeck_Instance* Lumadeck::get_instance(int slot) const {
    if (slot < 0 || slot >= MAX_INSTANCES) return nullptr;
    return instances[slot].get();
}

Lumadeck_Instance* Lumadeck::active_slot() const {
    return get_instance(m_active_instance);
}

int Lumadeck::object_index() const {
    return master ? master->index() : 0;
}

int Lumadeck::object_count() const {
    return master ? master->object_count() : 0;
}

long Lumadeck::log_render() const {
    return master ? master->log_render() : 0;
}

bool Lumadeck::is_USB_open() const {
    return usb && usb->is_open();
}

// ---------------------------------------------------------------- open and close

bool Lumadeck::open(bool show_banner) {
    // Recreates instance 0 if it was destroyed, since refresh and layouts expect it.
    if (!instances[0]) create_instance(0);
    const bool custom = usb && usb->is_custom();
    log().debug("open: app '%s', custom_libusb: %d, first: %d, active: %d, show_banner: %d, custom libusb: %d",
                name.c_str(), custom, first, bool(active), show_banner, custom);
    // The banner is shown only while first is set, and first is cleared at the end of this call.
    banner_time = show_banner && first ? BANNER_SECONDS : 0;
    if (banner_time != 0 && usb) {
        // The banner takes the whole display.
        usb->set_m4l_viewport_fade(0, KEEP);
        usb->full_m4l_viewport(0);
    }
    // The banner is copied into the link's buffer on every open, whether it is shown now or not.
    if (usb) std::memcpy(usb->banner_buf(), p_banner_buf, Push2_Frame::BLOCK_BYTES);
    // With a custom link and a banner, one forced frame without updates goes out first; the next
    // call also collects the instance's updates.
    if (banner_time != 0 && custom) refresh_display(false, false, true);
    refresh_display(false, true, true);
    first = false;
    // The frame just sent may be the first to find that the controller the
    // link held is gone: the app has not got the display then.
    return is_USB_open();
}

void Lumadeck::close(bool show_banner) {
    if (!usb) return;
    // The banner is the closing frame only when the caller asks and banner_on_close is set;
    // otherwise it is black, and banner_on_close is cleared either way.
    if (show_banner && banner_on_close) std::memcpy(usb->banner_buf(), p_banner_buf, Push2_Frame::BLOCK_BYTES);
    else std::memset(usb->banner_buf(), 0, Push2_Frame::BLOCK_BYTES);
    // The closing frame goes out while the link is still open.
    usb->refresh_display(nullptr);
    banner_on_close = false;
    if (usb->is_custom()) usb->set_use_zem(false);
    usb->close();
}

// ---------------------------------------------------------------- refresh

bool Lumadeck::refresh_display(bool on_timer_arg, bool do_update, bool force) {
    if (!is_USB_open()) return false;
    Lumadeck_Instance* inst = active_slot();
    const long log_on = log_render();
    if (on_timer_arg && log_on)
        log().trace("refresh_display: banner_time: %d, active_instance: %d, mode: %d, do_update: %d, force: %d",
                    int(banner_time), m_active_instance, inst ? static_cast<int>(inst->mode()) : -1, do_update, force);
    // Periodic engines draw only from the refresh clock or when forced.
    if (on_timer && !on_timer_arg && !force) return false;
    // A non-periodic engine counts every call as updated, even with do_update off; a periodic one
    // needs take_updates to report a change.
    bool updated = !on_timer;
    if (inst && do_update) updated = take_updates(*inst, on_timer_arg, force);
    if (!updated && !force) return false;
    // Another app's picture is shown: nothing to send.
    if (!active) return true;
    send(inst, updated, force);
    return true;
}

// Refreshes the instance's matrices and collects the pixels written outside
// them; under the instance's mutex, released before the link is called.
bool Lumadeck::take_updates(Lumadeck_Instance& inst, bool on_timer_arg, bool force) {
    Critical_Region region;
    // The critical region is entered before the mutex, and both are released on return, before
    // send touches the link.
    std::lock_guard<std::mutex> lock(inst.mutex);
    bool updated = inst.update_matrixes(on_timer_arg, false, "refresh_display");
    if (updated && log_render())
        log().info("refresh_display: timer; %d, force: %d, updated: %d", on_timer_arg, force, 1);
    // exchange clears the flag in the same step it reads it, so a pixel write arriving afterwards
    // triggers the next refresh.
    if (inst.display_updated.exchange(false)) updated = true;
    return updated;
}

void Lumadeck::send(Lumadeck_Instance* inst, bool updated, bool force) {
    Instance_Manager* manager = Instance_Manager::instance();
    // The menu belongs to the manager, which may rebuild it on another
    // thread: its buffer is read and sent under the manager's lock.
    std::optional<Instance_Manager::Lock> menu_lock;
    Lumadeck_Instance* source = inst;
    const bool menu_shown = manager && manager->is_menu_shown();
    if (menu_shown) {
        // The lock is taken before the check below is repeated, since the menu may be hidden in
        // between.
        menu_lock.emplace(*manager);
        // Without a menu the app's own picture stays.
        if (manager->is_menu_shown() && manager->menu()) source = manager->menu();
    }
    uint8_t* candidate = source ? source->get_display_buf_to_render(Lumadeck_Instance::OWN_MODE,
                                                                    Lumadeck_Instance::CURRENT_BUFFER, false)
                                : nullptr;
    if (log_render()) {
        log().info("Updating P2: updated: %d, force: %d, buf: 0x%x", updated, force, unsigned(uintptr_t(candidate)));
        log().trace("refresh_display: show_menu: %d, buf: %p", menu_shown, static_cast<void*>(candidate));
    }
    // Without an instance, or while the banner shows, the link sends its banner_buf.
    usb->refresh_display(inst && banner_time == 0 ? candidate : nullptr);
}

// ---------------------------------------------------------------- timers

void Lumadeck::update_timers() {
    // Does nothing once the banner is over or the link is closed.
    if (banner_time == 0 || !is_USB_open()) return;
    // A banner_time of N is decremented on the first N-1 calls; the N-th call ends it or starts
    // fading.
    if (banner_time != 1) {
        --banner_time;
        return;
    }
    if (!usb->is_custom()) {
        // The banner stays until the next refresh that sends the app's picture.
        banner_time = 0;
        return;
    }
    usb->full_m4l_viewport(0);
    // fade_step is post-incremented, so the link receives fade values 0, 1, ... up to
    // FADE_STEPS-1.
    const int k = fade_step++;
    usb->set_m4l_viewport_fade(0, k);
    log().trace("banner fade: %d", k + 1);
    // After FADE_STEPS calls at banner_time 1, the last fade value has been sent and the fade
    // ends.
    if (fade_step >= FADE_STEPS) {
        end_fade();
        return;
    }
    // The clock is created once; each later step is rescheduled by banner_clock.
    if (!banner_clock_handle) {
        banner_clock_handle = clock_new(this, as_method(&Lumadeck::banner_clock));
        clock_fdelay(banner_clock_handle, FADE_STEP_MS);
    }
}

void Lumadeck::end_fade() {
    banner_time = 0;
    // banner_time is already 0, so the forced refresh sends the app's own picture rather than the
    // blanked banner.
    std::memset(usb->banner_buf(), 0, Push2_Frame::BLOCK_BYTES);
    refresh_display(false, false, true);
    restore_m4l_viewport(0);
    usb->set_m4l_viewport_fade(0, 0);
    stop_banner_clock();
}

void Lumadeck::stop_banner_clock() {
    if (!banner_clock_handle) return;
    // Unset before freeing, so no pending tick fires on a freed clock.
    clock_unset(banner_clock_handle);
    object_free(banner_clock_handle);
    banner_clock_handle = nullptr;
}

void Lumadeck::banner_clock(Lumadeck* engine) {
    engine->update_timers();
    // Rescheduled only while a handle exists; end_fade inside update_timers frees it, which stops
    // the chain.
    if (engine->banner_clock_handle) clock_fdelay(engine->banner_clock_handle, FADE_STEP_MS);
}

bool Lumadeck::update_timers_2() {
    bool changed = false;
    for (auto& inst : instances)
        if (inst && inst->update_timers_2()) changed = true;
    // One refresh covers all instances, however many changed.
    if (changed) refresh_display(false, false, false);
    return changed;
}

// ---------------------------------------------------------------- dump

void Lumadeck::dump() {
    if (!name.empty()) log().info("App: %s", name.c_str());
    log().info("Refresh: %d, on_timer: %d, m4l: %d, custom_libusb: %d, banner_time: %d",
               master ? int(master->period()) : 0, on_timer, master ? int(master->m4l()) : 0,
               usb && usb->is_custom(), int(banner_time));
    for (auto& inst : instances)
        if (inst) inst->dump();
    const Features& f = features;
    log().info("has_fg: %d, has_bg: %d, has_erase: %d, has_overlay: %d, has_auto_fg: %d, has_view: %d, has_dims: %d, "
               "has_font: %d, has_face: %d, has_size: %d, has_align: %d, has_note: %d, has_capture: %d",
               f.has_fg, f.has_bg, f.has_erase, f.has_overlay, f.has_auto_fg, f.has_view, f.has_dims, f.has_font,
               f.has_face, f.has_size, f.has_align, f.has_note, f.has_capture);
    if (usb) usb->dump();
}

// ---------------------------------------------------------------- message operations

Lumadeck_Instance* Lumadeck::resolve(const char* label, int instance) const {
    // -1 stands for the active slot; an empty or invalid slot is reported by the label passed in.
    const int slot = instance == -1 ? m_active_instance : instance;
    Lumadeck_Instance* inst = get_instance(slot);
    if (!inst) log().err("%s: Invalid instance: %d", label, slot);
    return inst;
}

bool Lumadeck::text(int instance, const AtomList& list, bool has_index) {
    log().debug("text: %s - %d: %s, tid: 0x%x", list.selector ? list.selector->s_name : "", int(list.size()),
                list.to_string_test().c_str(), thread_number());
    Lumadeck_Instance* inst = resolve("text", instance);
    if (!inst) return false;
    const auto start = Clock::now();
    const bool changed = inst->text(list, has_index);
    if (changed && is_USB_open()) refresh_display(false, false, false);
    log().trace("text: %dms", ms_since(start));
    return changed;
}

bool Lumadeck::note(int instance, const AtomList& list, bool has_index) {
    log().debug("note: %s - %d: %s, tid: %d", list.selector ? list.selector->s_name : "", int(list.size()),
                list.to_string_test().c_str(), int(thread_number()));
    Lumadeck_Instance* inst = resolve("note", instance);
    if (!inst) return false;
    const auto start = Clock::now();
    const bool changed = inst->note(list, has_index);
    if (changed && is_USB_open()) refresh_display(false, false, false);
    log().trace("note: %dms", ms_since(start));
    return changed;
}

bool Lumadeck::prop(int instance, const AtomList& list) {
    log().debug("prop: %s - %d: %s, tid: 0x%x", list.selector ? list.selector->s_name : "", int(list.size()),
                list.to_string_test().c_str(), thread_number());
    Lumadeck_Instance* inst = resolve("prop", instance);
    if (!inst) return false;
    const auto start = Clock::now();
    const bool changed = inst->prop(list);
    if (changed && is_USB_open()) refresh_display(false, false, false);
    log().debug("prop: res: %d, %dms", changed, ms_since(start));
    return changed;
}

bool Lumadeck::list(int instance, const AtomList& list) {
    log().debug("list: %d: %s", int(list.size()), list.to_string_test().c_str());
    Lumadeck_Instance* inst = resolve("list", instance);
    if (!inst) return false;
    const atom* av = list.argv();
    // The list must start with the integer SYSEX_START; anything else is ignored without an error
    // line.
    if (list.size() < 1 || av[0].a_type != A_LONG || av[0].a_w.w_long != Push1_Layout::SYSEX_START) return false;
    const bool changed = inst->sysex(list);
    if (changed && is_USB_open()) refresh_display(false, false, false);
    return changed;
}

bool Lumadeck::matrix(int instance, const AtomList& list) {
    Lumadeck_Instance* inst = resolve("matrix", instance);
    if (!inst) return false;
    const long ac = list.size();
    const atom* av = list.argv();
    if (ac < 1) {
        log().err("matrix: Missing matrix name");
        return false;
    }
    // One atom is a name for the whole screen. With two or more, a number then a name: "2 foo"
    // targets slot 2, and any further atoms are ignored.
    long slot = FIRST_SLOT;
    const atom* name_atom = &av[0];
    if (ac >= 2) {
        if (!is_number(av[0])) {
            log().err("matrix: Invalid matrix: %s", atom_text(av[0]).c_str());
            return false;
        }
        slot = long(atom_getlong(&av[0]));
        name_atom = &av[1];
    }
    if (slot < FIRST_SLOT || slot > LAST_SLOT) {
        log().err("matrix: Invalid matrix: %ld", slot);
        return false;
    }
    // The name must be a non-empty symbol.
    if (name_atom->a_type != A_SYM || !name_atom->a_w.w_sym || !*name_atom->a_w.w_sym->s_name) {
        log().err("matrix: Invalid matrix name: %s", atom_text(*name_atom).c_str());
        return false;
    }
    const auto start = Clock::now();
    long planes = 0, size = 0;
    // The converted matrix is released before the refresh below, so the link is never called under
    // the matrix lock.
    if (!convert_matrix(*inst, name_atom->a_w.w_sym, int(slot), planes, size)) return false;
    const int convert_ms = ms_since(start);
    const auto render = Clock::now();
    refresh_display(false, false, false);
    log().trace("process: planes: %d, size: %d, %dms, push render: %dms, total: %d", int(planes), int(size),
                convert_ms, ms_since(render), ms_since(start));
    return true;
}

// Looks the matrix up, checks it and converts it into the instance, inside
// the host's critical region and under the matrix's own lock, both given
// back before the display is refreshed.
bool Lumadeck::convert_matrix(Lumadeck_Instance& inst, symbol* name, int slot, long& planes, long& size) {
    Jit_Frame_Matrix m(name);
    log().debug("render matrix: %s, found: %d, open: %d, instance: %d", name->s_name, m.found(), is_USB_open(), slot);
    if (!m.lock()) return false;
    log().trace("dims: %d, %d, %d, planes: %d", int(m.info().dimcount), int(m.width()), int(m.height()),
                int(m.planes()));
    if (!m.has_size(MATRIX_W, MATRIX_H)) {
        // The flag is cleared after the first refusal, so later wrong sizes are refused without an
        // error line.
        if (matrix_size_warning)
            log().err("zem only supports 960x160 matrix: %s %dx%d", name->s_name, int(m.width()), int(m.height()));
        matrix_size_warning = false;
        return false;
    }
    // The data are read as bytes, whatever their cell type: they only have
    // to hold what is read.
    if (!m.check_data(log(), "matrix", conversion_bytes(m.planes()))) return false;
    inst.matrix(m.data(), int(m.planes()), slot, false);
    planes = m.planes();
    size = m.info().size;
    return true;
}

bool Lumadeck::fill(int instance, int value) {
    Lumadeck_Instance* inst = resolve("fill", instance);
    if (!inst) return false;
    inst->fill(value);
    refresh_display(false, false, false);
    return true;
}

bool Lumadeck::mode(int instance, Mode mode, bool force) {
    Lumadeck_Instance* inst = resolve("mode", instance);
    if (!inst) return false;
    inst->mode(mode, force);
    refresh_display(false, false, false);
    return true;
}

bool Lumadeck::redraw(int instance, bool force) {
    Lumadeck_Instance* inst = resolve("redraw", instance);
    if (!inst) return false;
    const bool changed = inst->redraw(force);
    // A forced redraw refreshes even with the link closed; refresh_display itself then returns
    // without sending.
    if (changed && (force || is_USB_open())) refresh_display(false, false, false);
    return changed;
}

bool Lumadeck::update(int instance, int how) {
    Lumadeck_Instance* inst = resolve("update", instance);
    if (!inst) return false;
    const bool changed = inst->update(how);
    if (changed && is_USB_open()) refresh_display(false, false, false);
    return changed;
}

bool Lumadeck::snapshot(int instance, const char* name) {
    Lumadeck_Instance* inst = resolve("snapshot", instance);
    // A null name is passed on as an empty string.
    return inst && inst->snapshot(name ? name : "");
}

void Lumadeck::capture(int instance, const AtomList& list) {
    // An app without the capture flag has the message ignored, with no error line.
    if (!features.has_capture) return;
    Lumadeck_Instance* inst = resolve("capture", instance);
    if (!inst) return;
    if (Screen_Capture(*this, *inst).run(list)) refresh_display(false, false, false);
}

// ---------------------------------------------------------------- viewport

bool Lumadeck::viewport_gate() const {
    const Instance_Manager* manager = Instance_Manager::instance();
    // A link that lost its way out still takes the viewport: it shows it
    // once it finds its way back.
    const bool link_takes_it = is_USB_open() || (usb && usb->wants_display());
    return banner_time == 0 && !(manager && manager->is_menu_shown()) && link_takes_it;
}

void Lumadeck::set_m4l_viewport(int instance, bool show, int x, int y, int w, int h, int xo, int yo, int fade) {
    log().debug("set_m4l_viewport: x: %d, y: %d, w: %d, h: %d, xo: %d, yo: %d, fade: %d", x, y, w, h, xo, yo, fade);
    // KEEP leaves the stored field as it is.
    auto store = [](int value, int& stored) {
        if (value != KEEP) stored = value;
    };
    store(x, viewport.x), store(y, viewport.y), store(w, viewport.w), store(h, viewport.h);
    store(xo, viewport.xo), store(yo, viewport.yo), store(fade, viewport.fade);
    // The values are stored even when the gate is closed, so restore_m4l_viewport can replay them;
    // the link receives the raw arguments, KEEP included.
    if (viewport_gate()) usb->set_m4l_viewport(instance, show, x, y, w, h, xo, yo, fade);
}

void Lumadeck::close_m4l_viewport(int instance) {
    log().debug("close_m4l_viewport");
    if (viewport_gate()) usb->close_m4l_viewport(instance);
}

void Lumadeck::full_m4l_viewport(int instance) {
    log().debug("full_m4l_viewport");
    if (viewport_gate())
        usb->set_m4l_viewport(instance, true, 0, 0, Push2_Frame::WIDTH, Push2_Frame::HEIGHT, 0, 0, FADE_STEPS - 1);
}

void Lumadeck::restore_m4l_viewport(int instance) {
    log().debug("restore_m4l_viewport");
    if (!viewport_gate()) return;
    if (instance == ALL_APPS) {
        usb->set_m4l_viewport(ALL_APPS, true, KEEP, KEEP, KEEP, KEEP, KEEP, KEEP, KEEP);
        return;
    }
    // Every app is hidden first, then this one is shown with its stored viewport.
    usb->set_m4l_viewport(ALL_APPS, false, KEEP, KEEP, KEEP, KEEP, KEEP, KEEP, KEEP);
    const Viewport& v = viewport;
    usb->set_m4l_viewport(instance, true, v.x, v.y, v.w, v.h, v.xo, v.yo, v.fade);
}
