// Finds the DAW's window by a part of its title on the X server, in the terms
// the window search uses on every platform:
// - the window list: the viewable children of the root window, topmost
//   first (X lists them bottom to top, so the list is read backwards);
// - a window's name: _NET_WM_NAME (UTF-8), else WM_NAME, as bytes, cut to
//   127 bytes; its owner: the class part of WM_CLASS, cut the same way;
// - where a window manager has reparented a client into a frame, the names
//   are read from the client (the window below the frame that carries
//   WM_STATE), and the bounds are the frame's, as the window shows on screen;
// - bounds: the outer rectangle of the top-level window, border included,
//   in root-window pixels.
// A window that vanishes while it is looked at is passed over: its requests
// fail, and the connection's error handler keeps the process alive.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "platform/X_Connection.h"

class X_Window_Finder {
public:
    static constexpr const char* OWNER = "Live";
    static constexpr const char* EXCLUDED_NAME = "Max for Live";
    static constexpr size_t MAX_TEXT = 127;

    explicit X_Window_Finder(const X_Connection& x);

    // The children of the root window, topmost first.
    std::vector<Window> top_levels() const;
    // {left, top, width, height} of the first window of `windows` that
    // matches, or {0}.
    std::vector<int> find(const std::string& title, const std::vector<Window>& windows) const;

    static bool matches(const std::string& owner, const std::string& name, const std::string& title);

private:
    Window client_of(Window top) const;
    Window client_below(Window parent, int depth) const;
    bool has_wm_state(Window w) const;
    std::string title_of(Window client) const;
    std::string owner_of(Window client) const;
    std::string read_text(Window w, Atom property, Atom type, long max_bytes) const;

    Display* dpy;
    Window root;
    Atom wm_state;
    Atom net_wm_name;
    Atom utf8_string;
};
