// The display engine of one host object: the display instances of its app,
// the feature flags of its layout, its copy of the sharing viewport and the
// banner state. It opens and closes the display for its object, and
// refresh_display is the one place where a frame is chosen and handed to the
// controller link: the app menu, the banner or the active instance's picture.
//
// The link belongs to the process-wide instance manager; the engine borrows
// it (null when no manager existed at construction: then the display counts
// as closed). Messages and clocks reach the engine from the host's main
// thread and its scheduler; the engine has no lock of its own (its instances
// and the link lock themselves).
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "Push2_Frame.h"
#include "max_host.h"

class AtomList;
class IMAX_Lumadeck_Output;
class Lumadeck_Instance;
class Lumadeck_Master;
class Push2_USB;

class Lumadeck {
public:
    // Display mode of an instance. Mode values arrive as plain integers from
    // messages: -1 stands for the instance's own mode, and any value other
    // than Matrix and Push1 selects the text buffers.
    enum class Mode : int { Matrix = 0, Push1 = 1, Text = 2 };

    // Which property requests the app's layout allows; all off unless a
    // built-in layout switches them on.
    struct Features {
        bool has_fg = false;
        bool has_bg = false;
        bool has_erase = false;
        bool has_overlay = false;
        bool has_auto_fg = false;
        bool has_view = false;  // also the second text pass that bar cells need
        bool has_dims = false;
        bool has_font = false;
        bool has_face = false;
        bool has_size = false;
        bool has_align = false;
        bool has_note = false;
        bool has_groups = false;
        bool has_capture = false;
    };

    // The sharing viewport: where on the display the app's picture shows,
    // the point of its picture shown there, and the fade (-1: none).
    struct Viewport {
        int x = 0, y = 0, w = Push2_Frame::WIDTH, h = Push2_Frame::HEIGHT, xo = 0, yo = 0, fade = -1;
    };

    static constexpr int MAX_INSTANCES = 8;
    // Ticks of the 1000 ms timer the banner stays after the first open.
    static constexpr int BANNER_SECONDS = 2;
    // The banner's fade with the sharing library: steps, and ms between them.
    static constexpr int FADE_STEPS = 64;
    static constexpr double FADE_STEP_MS = 10;
    // Viewport arguments: every app, and a value left as it is.
    static constexpr int ALL_APPS = -1;
    static constexpr int KEEP = -1;

    // index is accepted for the object's sake and not used.
    Lumadeck(Lumadeck_Master* master, IMAX_Lumadeck_Output* output, const std::string& name,
             const std::string& version, int index);
    ~Lumadeck();
    Lumadeck(const Lumadeck&) = delete;
    Lumadeck& operator=(const Lumadeck&) = delete;

    // The instance of a free slot (null when occupied or outside 0..7).
    Lumadeck_Instance* create_instance(int slot);
    bool destroy_instance(int slot);
    Lumadeck_Instance* get_instance(int slot) const;

    Push2_USB* get_USB() const { return usb; }
    // The link has an open device or an open shared display.
    bool is_USB_open() const;

    // Shows the banner (first open of the process, show_banner) or the
    // app's picture at once. True when the display is still open after
    // that frame.
    bool open(bool show_banner);
    // Sends the closing frame (the banner once, else black), then closes the link.
    void close(bool show_banner);
    // Decides what goes to the display and sends it; true when the display
    // was to be refreshed (also when this engine is not the active one).
    bool refresh_display(bool on_timer, bool do_update, bool force);
    // Banner countdown and fade: every 1000 ms, and every 10 ms during the fade.
    void update_timers();
    // Callback of the fade clock.
    static void banner_clock(Lumadeck* engine);
    // One highlight pulse step of every instance; refreshes when any drew.
    bool update_timers_2();
    void dump();
    // Sets the feature flags of the built-in layout of the app's name.
    void create_specific();

    // Message operations. instance: a slot 0..7, or -1 for the active slot.
    // Each result says whether the operation changed the display.
    bool text(int instance, const AtomList& list, bool has_index);
    bool note(int instance, const AtomList& list, bool has_index);
    bool prop(int instance, const AtomList& list);
    bool list(int instance, const AtomList& list);
    // [slot] name: the 960 x 160 matrix registered under name, into the
    // whole screen (no slot) or the area of text matrix slot 0..3. Its data
    // are read as bytes whatever its cell type (1 plane: finished pixels;
    // 3 and 4: one byte per channel); other plane counts change nothing.
    bool matrix(int instance, const AtomList& list);
    bool fill(int instance, int value);
    bool mode(int instance, Mode mode, bool force);
    bool redraw(int instance, bool force);
    bool update(int instance, int how);
    bool snapshot(int instance, const char* name);
    // [slot [x [y [w [h [scale [matrix [window]]]]]]]]: a rectangle of the
    // screen into the instance or a named matrix (Screen_Capture). Only
    // while the layout allows capture; otherwise nothing at all.
    void capture(int instance, const AtomList& list);

    // Viewport operations: -1 keeps a stored value. The link is called only
    // while no banner and no app menu shows and the display is open.
    void set_m4l_viewport(int instance, bool show, int x, int y, int w, int h, int xo, int yo, int fade);
    void close_m4l_viewport(int instance);
    void full_m4l_viewport(int instance);
    void restore_m4l_viewport(int instance);

    // The owning object's number, or 0 without an object.
    int object_index() const;
    // Objects made so far in the process, or 0 without an object.
    int object_count() const;
    // The owning object's log_render attribute, 0 without an object.
    long log_render() const;

    Lumadeck_Master* const master;
    IMAX_Lumadeck_Output* const output;
    Features features;
    const std::string name;
    const std::string version;
    // Seconds of banner left; 0: no banner showing.
    std::atomic<int> banner_time{0};
    // Steps of the banner fade done, 0 to 64.
    int fade_step = 0;
    // The next Jitter matrix of a wrong size is reported.
    bool matrix_size_warning = true;
    // Periodic refresh: only timer-driven or forced refreshes reach the display.
    bool on_timer = false;
    // This engine has not been opened yet.
    bool first = true;
    // The closing banner may still be shown once.
    bool banner_on_close = true;
    Viewport viewport;
    // This engine's picture is the one shown; set by the instance manager.
    std::atomic<bool> active{false};
    // Window-tracking state of capture.
    std::string current_tracking_window;
    bool tracking = false;
    bool exists = false;

    static int m_instance;         // engines made so far in the process
    static int m_active_instance;  // the slot that counts as the active instance

private:
    IMAX_Lumadeck_Output& log() const;
    Lumadeck_Instance* resolve(const char* label, int instance) const;
    Lumadeck_Instance* active_slot() const;
    bool take_updates(Lumadeck_Instance& inst, bool on_timer_arg, bool force);
    void send(Lumadeck_Instance* inst, bool updated, bool force);
    bool viewport_gate() const;
    bool convert_matrix(Lumadeck_Instance& inst, symbol* name, int slot, long& planes, long& size);
    void stop_banner_clock();
    void end_fade();

    Push2_USB* const usb;
    t_clock* banner_clock_handle = nullptr;
    std::array<std::unique_ptr<Lumadeck_Instance>, MAX_INSTANCES> instances;
};
