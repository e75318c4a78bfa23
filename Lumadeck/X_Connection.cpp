/*
 * A connection holds x_calls for its whole life through serial, the first member to be
 * constructed. The error counter therefore belongs to one connection at a time, and so does the
 * handler swap. The counter is reset and the counting handler installed before the open, so errors
 * during the open are counted too. A display that fails to open is reported once per process.
 */
#include "X_Connection.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "host/max_host.h"

namespace {

std::mutex x_calls;                 // one platform call on X at a time
unsigned long x_errors = 0;         // guarded by x_calls
std::atomic<bool> no_display_told{false};

}  // namespace

X_Connection::X_Connection() : serial(x_calls) {
    x_errors = 0;
    previous_handler = XSetErrorHandler(&X_Connection::count_error);
    dpy = XOpenDisplay(nullptr);
    if (!dpy) report_no_display();
}

X_Connection::~X_Connection() {
    // Closing flushes what is still queued: its errors must still be caught.
    if (dpy) XCloseDisplay(dpy);
    XSetErrorHandler(previous_handler);
}

// These dereference dpy, so they need an open connection; callers test is_open first.
Window X_Connection::root() const { return DefaultRootWindow(dpy); }

int X_Connection::screen_width() const { return DisplayWidth(dpy, DefaultScreen(dpy)); }

int X_Connection::screen_height() const { return DisplayHeight(dpy, DefaultScreen(dpy)); }

unsigned long X_Connection::error_count() const { return x_errors; }

int X_Connection::count_error(Display*, XErrorEvent*) {
    // This runs only while a connection holds x_calls, which serialises the plain increment.
    ++x_errors;
    return 0;
}

void X_Connection::report_no_display() {
    // exchange returns the earlier flag, so only the first caller reports.
    if (no_display_told.exchange(true)) return;
    const char* name = std::getenv("DISPLAY");
    std::string text = "Cannot open X display: ";
    // An unset or empty DISPLAY gives the fallback text.
    text += name && *name ? name : "DISPLAY is not set";
    object_error(nullptr, "%s", text.c_str());
}
