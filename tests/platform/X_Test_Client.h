// A client of the test's X server that puts up windows the way applications
// and a reparenting window manager do, from its own connection.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>

struct Window_Spec {
    int x = 0;
    int y = 0;
    int w = 320;
    int h = 200;
    std::string wm_name;      // WM_NAME; none when empty
    std::string net_wm_name;  // _NET_WM_NAME; none when empty
    std::string res_name;     // WM_CLASS instance and class; no WM_CLASS when both are empty
    std::string res_class;
    uint32_t rgb = 0x808080;  // background, 0xRRGGBB
    // Put into a frame window without names, with a 20-pixel title strip,
    // and marked with WM_STATE, as a window manager does.
    bool framed = false;
    bool mapped = true;
};

// A plain window of one colour (0xRRGGBB) over the rectangle.
Window_Spec painted(int x, int y, int w, int h, uint32_t rgb);

class X_Test_Client {
public:
    static constexpr int FRAME_TITLE_HEIGHT = 20;

    struct Shown {
        Window top;     // the child of the root: the frame when framed
        Window client;  // the window that carries the names
        uint32_t rgb;   // the background colour as the server holds it
    };

    X_Test_Client();
    ~X_Test_Client();
    X_Test_Client(const X_Test_Client&) = delete;
    X_Test_Client& operator=(const X_Test_Client&) = delete;

    bool is_open() const { return dpy != nullptr; }
    Display* display() const { return dpy; }

    // Creates, names and maps the window; returns once the server has shown it.
    Shown create(const Window_Spec& spec);
    void destroy(Window w);
    void raise(Window w);

private:
    unsigned long pixel_of(uint32_t rgb, uint32_t* shown);
    void set_names(Window w, const Window_Spec& spec);
    void set_wm_state(Window w);

    Display* dpy;
};
