// One connection to the X server of $DISPLAY for the length of one platform
// call. While it lives:
// - Xlib's error handler is one that counts errors instead of ending the
//   process (a window can vanish between two requests of a lookup); the
//   handler in place before is put back at the end. Errors arrive
//   synchronously inside the requests that wait for a reply, so a request's
//   own status tells the caller that it failed.
// - the platform calls that use X run one at a time, so that the handler
//   swaps nest and the counter belongs to one connection.
// A display that cannot be opened is reported once per process.
#pragma once

#include <X11/Xlib.h>

#include <mutex>

class X_Connection {
public:
    X_Connection();
    ~X_Connection();
    X_Connection(const X_Connection&) = delete;
    X_Connection& operator=(const X_Connection&) = delete;

    bool is_open() const { return dpy != nullptr; }
    Display* display() const { return dpy; }
    Window root() const;
    int screen_width() const;
    int screen_height() const;
    // Protocol errors seen since this connection was opened.
    unsigned long error_count() const;

private:
    static int count_error(Display* display, XErrorEvent* event);
    static void report_no_display();

    std::unique_lock<std::mutex> serial;
    XErrorHandler previous_handler = nullptr;
    Display* dpy = nullptr;
};
