#include "platform/X_Window_Finder.h"

#include <X11/Xatom.h>

#include <algorithm>

namespace {

// A reparenting window manager puts the client one level below its frame,
// some put a second frame in between; no deeper search is needed.
constexpr int CLIENT_SEARCH_DEPTH = 2;
// WM_CLASS holds two texts: instance, then class.
constexpr long CLASS_READ_BYTES = 2 * (X_Window_Finder::MAX_TEXT + 1);

const std::vector<int> NOT_FOUND = {0};

// The children of `parent` in X's order (bottom to top); empty when the
// window has gone.
std::vector<Window> children_of(Display* dpy, Window parent) {
    Window root_return = 0;
    Window parent_return = 0;
    Window* kids = nullptr;
    unsigned int count = 0;
    std::vector<Window> out;
    if (XQueryTree(dpy, parent, &root_return, &parent_return, &kids, &count) && kids) {
        out.assign(kids, kids + count);
    }
    if (kids) XFree(kids);
    return out;
}

}  // namespace

X_Window_Finder::X_Window_Finder(const X_Connection& x)
    : dpy(x.display()),
      root(x.root()),
      // Only atoms that exist: a property no client ever set cannot be on a window.
      wm_state(XInternAtom(dpy, "WM_STATE", True)),
      net_wm_name(XInternAtom(dpy, "_NET_WM_NAME", True)),
      utf8_string(XInternAtom(dpy, "UTF8_STRING", True)) {}

std::vector<Window> X_Window_Finder::top_levels() const {
    std::vector<Window> windows = children_of(dpy, root);
    std::reverse(windows.begin(), windows.end());
    return windows;
}

bool X_Window_Finder::matches(const std::string& owner, const std::string& name, const std::string& title) {
    return owner == OWNER && name != EXCLUDED_NAME && name.find(title) != std::string::npos;
}

std::vector<int> X_Window_Finder::find(const std::string& title, const std::vector<Window>& windows) const {
    for (Window top : windows) {
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(dpy, top, &attrs) || attrs.map_state != IsViewable) continue;
        Window client = client_of(top);
        std::string name = title_of(client);
        std::string owner = owner_of(client);
        if (name.empty() || owner.empty() || !matches(owner, name, title)) continue;
        int border = 2 * attrs.border_width;
        return {attrs.x, attrs.y, attrs.width + border, attrs.height + border};
    }
    return NOT_FOUND;
}

Window X_Window_Finder::client_of(Window top) const {
    if (wm_state == None || has_wm_state(top)) return top;
    Window client = client_below(top, CLIENT_SEARCH_DEPTH);
    return client ? client : top;
}

Window X_Window_Finder::client_below(Window parent, int depth) const {
    if (depth <= 0) return 0;
    std::vector<Window> kids = children_of(dpy, parent);
    for (Window kid : kids) {
        if (has_wm_state(kid)) return kid;
    }
    for (Window kid : kids) {
        if (Window found = client_below(kid, depth - 1)) return found;
    }
    return 0;
}

bool X_Window_Finder::has_wm_state(Window w) const {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(dpy, w, wm_state, 0, 0, False, AnyPropertyType, &type, &format, &items, &after,
                                    &data);
    if (data) XFree(data);
    return status == Success && type != None;
}

std::string X_Window_Finder::title_of(Window client) const {
    if (net_wm_name != None && utf8_string != None) {
        std::string name = read_text(client, net_wm_name, utf8_string, MAX_TEXT);
        if (!name.empty()) return name;
    }
    return read_text(client, XA_WM_NAME, AnyPropertyType, MAX_TEXT);
}

std::string X_Window_Finder::owner_of(Window client) const {
    std::string both = read_text(client, XA_WM_CLASS, XA_STRING, CLASS_READ_BYTES);
    size_t end_of_instance = both.find('\0');
    if (end_of_instance == std::string::npos) return std::string();
    std::string owner = both.substr(end_of_instance + 1);
    owner = owner.substr(0, owner.find('\0'));
    return owner.substr(0, MAX_TEXT);
}

// At most max_bytes of an 8-bit text property; empty when the window or the
// property is missing or of another type. Texts are compared as bytes.
std::string X_Window_Finder::read_text(Window w, Atom property, Atom type, long max_bytes) const {
    Atom actual_type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long units = (max_bytes + 3) / 4;  // the length is counted in 32-bit units
    int status = XGetWindowProperty(dpy, w, property, 0, units, False, type, &actual_type, &format, &items, &after,
                                    &data);
    std::string text;
    if (status == Success && data && format == 8) {
        text.assign(reinterpret_cast<const char*>(data), std::min<unsigned long>(items, max_bytes));
    }
    if (data) XFree(data);
    // A title ends at its first zero byte, as the texts of the window list do.
    if (property != XA_WM_CLASS) text = text.substr(0, text.find('\0'));
    return text;
}
