#include "platform/X_Connection_Kept.h"

#include <cstdlib>

#include "IMAXOutput.h"
#include "platform/Util.h"

namespace {

constexpr const char* CANNOT_OPEN = "Cannot open X display: ";
constexpr const char* LOST = "Lost X display: ";
constexpr const char* NOT_SET = "DISPLAY is not set";

// A display that cannot be opened is reported once per process; so is one
// that stays away after it was lost (the loss was reported).
bool no_display_told = false;

const char* display_env() {
    const char* name = std::getenv("DISPLAY");
    return name ? name : "";
}

void post(const char* what, const char* name) {
    std::string text = what;
    text += *name ? name : NOT_SET;
    Util::output().err("%s", text.c_str());
}

}  // namespace

X_Connection_Kept& X_Connection_Kept::instance() {
    static X_Connection_Kept kept;
    return kept;
}

// Closed when the process ends or the plug-in is unloaded, with the handlers
// of a call in place: the server may be gone by then. A process that ends
// from inside a call (another connection's I/O handler calling exit) leaves
// the connection to the system rather than wait for a call that never ends.
X_Connection_Kept::~X_Connection_Kept() {
    std::unique_lock<std::mutex> guard(calls, std::try_to_lock);
    if (!guard.owns_lock() || !dpy) return;
    install_handlers();
    close();
    restore_handlers();
}

bool X_Connection_Kept::begin() {
    errors = 0;
    install_handlers();
    if (dpy && !names_kept_server()) close();
    if (dpy) read_events();
    if (lost) drop_lost();
    if (!dpy) open();
    return dpy != nullptr;
}

void X_Connection_Kept::end() {
    if (lost) drop_lost();
    restore_handlers();
}

X_Screen_Grabber& X_Connection_Kept::grabber() {
    if (!kept_grabber) kept_grabber = std::make_unique<X_Screen_Grabber>(dpy, root_window);
    return *kept_grabber;
}

// Errors of the host's own connections go to the handler it had.
int X_Connection_Kept::on_protocol_error(Display* display, XErrorEvent* event) {
    X_Connection_Kept& kept = instance();
    if (display != kept.dpy && kept.previous_protocol_handler) return kept.previous_protocol_handler(display, event);
    ++kept.errors;
    return 0;
}

// Returning lets Xlib go on to the connection's exit handler, on_lost,
// instead of ending the process.
int X_Connection_Kept::on_io_error(Display* display) {
    X_Connection_Kept& kept = instance();
    if (display != kept.dpy && kept.previous_io_handler) return kept.previous_io_handler(display);
    kept.lost = true;
    return 0;
}

// Xlib's default here is exit(1). Returning instead makes every later
// request on the connection fail at once.
void X_Connection_Kept::on_lost(Display*, void* kept) { static_cast<X_Connection_Kept*>(kept)->lost = true; }

void X_Connection_Kept::install_handlers() {
    previous_protocol_handler = XSetErrorHandler(&X_Connection_Kept::on_protocol_error);
    previous_io_handler = XSetIOErrorHandler(&X_Connection_Kept::on_io_error);
}

void X_Connection_Kept::restore_handlers() {
    XSetIOErrorHandler(previous_io_handler);
    XSetErrorHandler(previous_protocol_handler);
}

bool X_Connection_Kept::names_kept_server() const { return display_name == display_env(); }

void X_Connection_Kept::open() {
    const char* name = display_env();
    lost = false;
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        if (!no_display_told) post(CANNOT_OPEN, name);
        no_display_told = true;
        return;
    }
    display_name = name;
    XSetIOErrorExitHandler(dpy, &X_Connection_Kept::on_lost, this);
    root_window = DefaultRootWindow(dpy);
    screen_w = DisplayWidth(dpy, DefaultScreen(dpy));
    screen_h = DisplayHeight(dpy, DefaultScreen(dpy));
    // The screen can be resized while the connection is kept: the root
    // window's ConfigureNotify events bring its new size.
    XSelectInput(dpy, root_window, StructureNotifyMask);
}

// Reads what the server sent since the last call without waiting; a server
// that has gone shows here as a lost connection. Every event is taken off
// the queue, so that none piles up over a long session.
void X_Connection_Kept::read_events() {
    XEvent event;
    while (!lost && XPending(dpy) > 0) {
        XNextEvent(dpy, &event);
        if (event.type == ConfigureNotify && event.xconfigure.window == root_window) {
            screen_w = event.xconfigure.width;
            screen_h = event.xconfigure.height;
        }
    }
}

void X_Connection_Kept::drop_lost() {
    post(LOST, display_name.c_str());
    no_display_told = true;
    close();
}

void X_Connection_Kept::close() {
    kept_grabber.reset();  // its segment is detached while the connection still exists
    XCloseDisplay(dpy);    // after a loss this only frees the connection
    dpy = nullptr;
    display_name.clear();
    root_window = 0;
    screen_w = screen_h = 0;
    lost = false;
    errors = 0;
}
