/*
 * Anchors a capture at a window. track asks the platform for the window's rectangle and records
 * it. It then shifts the request's origin and updates the engine's tracking fields, and it sends
 * size and tracking messages to the engine's output when these change. The last rectangle is
 * static and guarded by last_lock, so across all engines only a rectangle that differs from the
 * previous one is posted. The to_int overloads saturate rather than overflow when a scaled or
 * summed coordinate leaves the int range.
 */
#include "capture/Window_Tracker.h"

#include <climits>
#include <cstdint>
#include <cstdio>

#include "AtomList.h"
#include "capture/Capture_Request.h"
#include "IMAX_Lumadeck_Output.h"
#include "engine/Lumadeck.h"
#include "platform/Util.h"
#include "max_host.h"

std::mutex Window_Tracker::last_lock;
int Window_Tracker::xx = -1;
int Window_Tracker::yy = -1;
int Window_Tracker::ww = -1;
int Window_Tracker::hh = -1;

namespace {

// get_window_rect: {left, top, width, height}, or {0} for no window.
constexpr size_t RECT_VALUES = 4;
enum { LEFT, TOP, WIDTH, HEIGHT };

int to_int(float f) {
    // 2147483648 is 2^31 and exact as a float, so any value at or above it saturates and the int
    // cast below stays in range; the scale reaching here has been checked finite.
    if (f >= 2147483648.0f) return INT_MAX;
    if (f <= -2147483648.0f) return INT_MIN;
    return int(f);
}

int to_int(int64_t v) {
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
}

}  // namespace

int Window_Tracker::shifted(int v, int origin, float scale) {
    // Only the origin is scaled: v 10, origin 200, scale 2 gives 10 + 400 = 410.
    return to_int(float(v) + float(origin) * scale);
}

bool Window_Tracker::track(Capture_Request& request) {
    const std::vector<int> rect = Util::get_window_rect(request.window);
    // Any other length, such as the one-element result for no window, counts as not found.
    const bool found = rect.size() == RECT_VALUES;
    bool changed = false;
    if (found) {
        // Compared before the engine is updated, so naming the window already tracked is not new.
        const bool new_window = engine.current_tracking_window != request.window;
        note_rect(rect, request);
        request.x = shifted(request.x, rect[LEFT], request.scale);
        request.y = shifted(request.y, rect[TOP], request.scale);
        if (new_window) {
            send(SIZE, rect[WIDTH], rect[HEIGHT]);
            engine.current_tracking_window = request.window;
            engine.tracking = true;
            changed = true;
        }
    } else {
        engine.tracking = false;
        engine.current_tracking_window.clear();
    }
    // After a first miss, exists is still true, so this runs: it sends tracking 0, sets exists
    // false and puts back the name cleared above. A second miss finds exists already false and
    // leaves the name cleared.
    if (changed || engine.exists != found) {
        send(TRACKING, engine.tracking ? 1 : 0);
        engine.exists = found;
        engine.current_tracking_window = request.window;
    }
    return changed;
}

void Window_Tracker::note_rect(const std::vector<int>& rect, const Capture_Request& r) {
    {
        std::lock_guard<std::mutex> guard(last_lock);
        // An unchanged rectangle returns while still holding the lock, so only the thread storing
        // a new one posts it.
        if (rect[LEFT] == xx && rect[TOP] == yy && rect[WIDTH] == ww && rect[HEIGHT] == hh) return;
        xx = rect[LEFT], yy = rect[TOP], ww = rect[WIDTH], hh = rect[HEIGHT];
    }
    const int xo = to_int(float(rect[LEFT]) * r.scale);
    const int yo = to_int(float(rect[TOP]) * r.scale);
    char line[256];
    std::snprintf(line, sizeof line, "track: xx: %d, yy: %d, ww: %d, hh: %d, scale: %.1f\n", rect[LEFT], rect[TOP],
                  rect[WIDTH], rect[HEIGHT], double(r.scale));
    object_post(nullptr, "%s", line);
    std::snprintf(line, sizeof line, "track: x: %d, y: %d, w: %d h: %d, xo: %d, yo: %d, x1: %d, y1: %d\n", r.x, r.y,
                  r.w, r.h, xo, yo, to_int(int64_t(r.x) + xo), to_int(int64_t(r.y) + yo));
    object_post(nullptr, "%s", line);
}

void Window_Tracker::send(const char* what, int a) const {
    // With no output the message is dropped, but track still updates the engine's fields.
    if (!engine.output) return;
    AtomList list;
    list.push(what);
    list.push(a);
    engine.output->capture(list);
}

void Window_Tracker::send(const char* what, int a, int b) const {
    if (!engine.output) return;
    AtomList list;
    list.push(what);
    list.push(a);
    list.push(b);
    engine.output->capture(list);
}
