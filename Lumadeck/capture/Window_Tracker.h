// Window tracking of the capture: the capture rectangle is anchored at a
// window of the DAW found by a text in its title (Util::get_window_rect),
// and the patch hears on outlet 0 what the tracking does:
//
//     capture size W H       a window is tracked that was not before (its size)
//     capture tracking 1|0   whether a window is tracked, when that changes
//
// The engine keeps the state (current_tracking_window, tracking, exists):
// not tracking -> window found: size, tracking 1 -> window gone: tracking 0
// (the name is kept) -> the same window back at the next capture: tracking 0
// once more, now with exists set (no new size; only a window that counts as
// new starts tracking) -> another window named: size, tracking 1.
// A window gone for two captures has its name forgotten, and counts as new
// when it is back.
//
// The last window rectangle seen is shared by every engine of the process;
// each new one is posted to the host console with the offsets it gives.
#pragma once

#include <mutex>
#include <vector>

struct Capture_Request;
class Lumadeck;

class Window_Tracker {
public:
    static constexpr const char* SIZE = "size";
    static constexpr const char* TRACKING = "tracking";

    explicit Window_Tracker(Lumadeck& engine) : engine(engine) {}

    // Looks for the request's window. When found, the request's x and y
    // become offsets from the window's top-left corner, multiplied by the
    // request's scale (which the caller has checked is finite). True when
    // the capture changed: a window is tracked that was not before.
    bool track(Capture_Request& request);

    // v + origin x scale in single precision, truncated toward zero and held
    // inside an int.
    static int shifted(int v, int origin, float scale);

private:
    void note_rect(const std::vector<int>& rect, const Capture_Request& request);
    void send(const char* what, int a) const;
    void send(const char* what, int a, int b) const;

    Lumadeck& engine;

    // The last rectangle seen in the process (xx, yy, ww, hh), -1 at load.
    static std::mutex last_lock;
    static int xx, yy, ww, hh;
};
