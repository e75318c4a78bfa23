/*
 * Puts up windows on the test's X server over its own Xlib connection. create() turns the colour
 * into a server pixel with pixel_of, builds either a plain window or a frame with a child, names
 * the child, maps the window, and then calls XSync so the server has handled every request before
 * it returns. destroy and raise sync in the same way, so the next capture sees their effect.
 */
#include "X_Test_Client.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

// The "normal" state value stored as the first item of WM_STATE.
constexpr long NORMAL_STATE = 1;

}  // namespace

// Every other field keeps the Window_Spec default: no names, not framed, mapped.
Window_Spec painted(int x, int y, int w, int h, uint32_t rgb) {
    Window_Spec s;
    s.x = x;
    s.y = y;
    s.w = w;
    s.h = h;
    s.rgb = rgb;
    return s;
}

X_Test_Client::X_Test_Client() : dpy(XOpenDisplay(nullptr)) {}

X_Test_Client::~X_Test_Client() {
    if (dpy) XCloseDisplay(dpy);  // the server destroys this client's windows
}

X_Test_Client::Shown X_Test_Client::create(const Window_Spec& spec) {
    const int screen = DefaultScreen(dpy);
    const Window root = RootWindow(dpy, screen);
    Shown shown{};
    const unsigned long background = pixel_of(spec.rgb, &shown.rgb);
    const unsigned long black = BlackPixel(dpy, screen);
    if (spec.framed) {
        shown.top = XCreateSimpleWindow(dpy, root, spec.x, spec.y, unsigned(spec.w), unsigned(spec.h), 0, black, black);
        // The client sits below the title strip: a 200-pixel framed window gives a child 180 high
        // at y 20. It is mapped now so that mapping the frame shows it.
        shown.client = XCreateSimpleWindow(dpy, shown.top, 0, FRAME_TITLE_HEIGHT, unsigned(spec.w),
                                           unsigned(spec.h - FRAME_TITLE_HEIGHT), 0, black, background);
        set_wm_state(shown.client);
        XMapWindow(dpy, shown.client);
    } else {
        shown.top = shown.client =
            XCreateSimpleWindow(dpy, root, spec.x, spec.y, unsigned(spec.w), unsigned(spec.h), 0, black, background);
    }
    set_names(shown.client, spec);
    // Mapping paints the background while the server handles the request,
    // so once XSync returns every other client sees the window drawn.
    if (spec.mapped) XMapWindow(dpy, shown.top);
    XSync(dpy, False);
    return shown;
}

void X_Test_Client::destroy(Window w) {
    XDestroyWindow(dpy, w);
    XSync(dpy, False);
}

void X_Test_Client::raise(Window w) {
    XRaiseWindow(dpy, w);
    XSync(dpy, False);
}

unsigned long X_Test_Client::pixel_of(uint32_t rgb, uint32_t* shown) {
    XColor c{};
    // Multiplying by 0x101 spreads 8 bits over 16: 0xFF becomes 0xFFFF, and 0x80 becomes 0x8080.
    c.red = uint16_t(((rgb >> 16) & 0xFF) * 0x101);
    c.green = uint16_t(((rgb >> 8) & 0xFF) * 0x101);
    c.blue = uint16_t((rgb & 0xFF) * 0x101);
    XAllocColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), &c);
    *shown = uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
    return c.pixel;
}

void X_Test_Client::set_names(Window w, const Window_Spec& spec) {
    if (!spec.wm_name.empty()) XStoreName(dpy, w, spec.wm_name.c_str());
    if (!spec.net_wm_name.empty()) {
        Atom net_wm_name = XInternAtom(dpy, "_NET_WM_NAME", False);
        Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
        // Format 8 with the byte count as length, so no terminator is stored.
        XChangeProperty(dpy, w, net_wm_name, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(spec.net_wm_name.data()), int(spec.net_wm_name.size()));
    }
    // Set when either name is present; the missing one is stored as an empty string.
    if (!spec.res_name.empty() || !spec.res_class.empty()) {
        XClassHint hint;
        hint.res_name = const_cast<char*>(spec.res_name.c_str());
        hint.res_class = const_cast<char*>(spec.res_class.c_str());
        XSetClassHint(dpy, w, &hint);
    }
}

void X_Test_Client::set_wm_state(Window w) {
    Atom wm_state = XInternAtom(dpy, "WM_STATE", False);
    // WM_STATE holds two 32-bit items, the state and an icon window; Xlib takes format-32 data as
    // longs.
    long state[2] = {NORMAL_STATE, None};
    XChangeProperty(dpy, w, wm_state, wm_state, 32, PropModeReplace, reinterpret_cast<unsigned char*>(state), 2);
}
