// The process's one connection to the X server of $DISPLAY
// (X_Connection_Kept), held for the length of one platform call. While it
// lives:
// - the platform calls that use X run one at a time, so that the handler
//   swaps nest and the kept connection, its error count and its grabber
//   belong to one call;
// - Xlib's error handlers are those of the kept connection: a protocol error
//   is counted, a lost server marks the connection lost; neither ends the
//   process. The handlers in place before are put back at the end.
// A display that cannot be opened is reported once per process, a lost one
// once each time it is lost.
#pragma once

#include <X11/Xlib.h>

#include <mutex>

class X_Connection_Kept;
class X_Screen_Grabber;

class X_Connection {
public:
    X_Connection();
    ~X_Connection();
    X_Connection(const X_Connection&) = delete;
    X_Connection& operator=(const X_Connection&) = delete;

    bool is_open() const { return opened; }
    Display* display() const;
    Window root() const;
    int screen_width() const;
    int screen_height() const;
    // Protocol errors seen since this call began.
    unsigned long error_count() const;
    // The server went away during this call: what its requests gave is void.
    bool is_lost() const;
    // The grabber kept with the connection; only while it is open.
    X_Screen_Grabber& grabber() const;

private:
    X_Connection_Kept& kept;
    std::unique_lock<std::mutex> serial;
    bool opened;
};
