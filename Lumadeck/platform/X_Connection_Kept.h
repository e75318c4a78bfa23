// The process's one connection to the X server of $DISPLAY, kept from one
// platform call to the next so that a capture pays for no connection setup,
// together with what is kept along with it: the root window's size and the
// screen grabber with its shared-memory segment.
//
// For the length of a call (begin .. end) Xlib's error handlers are ours,
// and those in place before are put back at the end:
// - protocol errors are counted instead of ending the process (a window can
//   vanish between two requests of a lookup); they arrive synchronously
//   inside the requests that wait for a reply, so a request's own status
//   tells the caller that it failed;
// - a lost connection (the server went away) marks the connection lost
//   instead of ending the process; the requests of the call then fail at
//   once, and at its end the connection is dropped with one console line.
//   A server that went away between two calls is noticed when the next call
//   begins, which then opens a new connection at once.
// The connection is also opened anew when $DISPLAY names another server.
//
// Used only through X_Connection, which holds `calls` for the length of a
// platform call; every member is used under it.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/X_Screen_Grabber.h"

class X_Connection_Kept {
public:
    static X_Connection_Kept& instance();
    ~X_Connection_Kept();
    X_Connection_Kept(const X_Connection_Kept&) = delete;
    X_Connection_Kept& operator=(const X_Connection_Kept&) = delete;

    // One platform call on X at a time.
    std::mutex calls;

    // Installs the handlers and makes the connection ready for a call: the
    // kept one while $DISPLAY still names its server and the server is still
    // there, else a new one. False when none opens.
    bool begin();
    // Drops the connection when its server went away, and puts the handlers
    // in place before begin back.
    void end();

    Display* display() const { return dpy; }
    Window root() const { return root_window; }
    int width() const { return screen_w; }
    int height() const { return screen_h; }
    bool is_lost() const { return lost; }
    // Protocol errors since the call began.
    unsigned long error_count() const { return errors; }
    X_Screen_Grabber& grabber();

private:
    X_Connection_Kept() = default;

    static int on_protocol_error(Display* display, XErrorEvent* event);
    static int on_io_error(Display* display);
    static void on_lost(Display* display, void* kept);

    void install_handlers();
    void restore_handlers();
    bool names_kept_server() const;
    void open();
    void read_events();
    void drop_lost();
    void close();

    Display* dpy = nullptr;
    std::string display_name;  // $DISPLAY when it was opened
    Window root_window = 0;
    int screen_w = 0;
    int screen_h = 0;
    bool lost = false;
    unsigned long errors = 0;
    XErrorHandler previous_protocol_handler = nullptr;
    XIOErrorHandler previous_io_handler = nullptr;
    std::unique_ptr<X_Screen_Grabber> kept_grabber;
};
