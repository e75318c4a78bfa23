// The platform functions the display library calls: finding a window by its
// title, copying a rectangle of the screen, ending the DAW's display process,
// and loading the display-sharing library. Util.cpp is the Linux version
// (X11 and /proc), Util_win.cpp the Windows one (user32, GDI, Toolhelp).
//
// Failures are reported once through output(): on the host console, as
// errors of no object, for they belong to the process rather than to one
// object; the results themselves are plain: {0}, null or false.
//
// Linux: the window search and the capture share one connection to the X
// server, kept for the process (X_Connection). A server that goes away
// never ends the process: the call gives {0} or null, "Lost X display: ..."
// is posted once, and a later call opens a new connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class IMAXOutput;

class Util {
public:
    // Where the platform functions report (Console_Output).
    static IMAXOutput& output();

    // Window search. Linux: the title is the window's _NET_WM_NAME (UTF-8),
    // else WM_NAME; the owner is the class part of WM_CLASS. A viewable
    // top-level window matches when its owner is exactly "Live", its title is
    // not exactly "Max for Live" and the title contains `title`
    // (case-sensitive). Windows: any top-level window whose title contains
    // `title`. The first match gives {left, top, width, height} in screen
    // pixels; no match, or no display, gives {0}.
    static std::vector<int> get_window_rect(const std::string& title);

    // Copies the screen rectangle (x, y, *w, *h). On return *w and *h hold
    // the size of the block: pixels of 4 bytes in the order blue, green, red,
    // alpha, rows from top to bottom without padding. The block is allocated
    // with malloc and belongs to the caller, who frees it with free(); Util
    // keeps no pointer to it. Null when nothing could be copied.
    //
    // Linux: the rectangle is clipped to the screen and its width rounded
    // down to a multiple of 16; alpha is 255. On null, *w and *h hold the
    // clipped size (0 when nothing of it is on the screen), or stay as given
    // when there is no display. Windows: the rectangle as asked is stretched
    // to 1920 x 320, whatever part of it lies off every screen black; every
    // call past a zero size reports 1920 x 320, and a zero size gives null
    // with *w and *h as given.
    static uint8_t* capture_screen(int x, int y, int* w, int* h);

    // The same copy into a block kept from an earlier capture, so that a
    // caller capturing again and again need not have a new block made each
    // time: `block` (from malloc, of `capacity` bytes; or null and 0) passes
    // to the call. The result is the block that holds the pixels, the
    // caller's as above: `block` itself where the pixels fit in it and the
    // platform fills a given block, else a new one, `block` then freed. Null,
    // with `block` freed, where the call above gives null.
    static uint8_t* capture_screen(int x, int y, int* w, int* h, uint8_t* block, size_t capacity);

    // Ends the first running display process of the DAW ("Push2DisplayProcess"
    // on Linux, "Push2DisplayProcess.exe" on Windows). True when one was
    // found: ended, or posted as one that could not be ended ("Cannot kill
    // Live display process: %d"); false when there was none to end.
    static bool kill_live_p2_process();

    // The display-sharing library, from the places this platform keeps it:
    // Linux "../Push2/libusb-1.0-zem.so" beside the running executable's
    // folder, then "libusb-1.0-zem.so" through the loader's search path;
    // Windows "libusb-1.0.dll" in the default search order. Null when none
    // loads. The library stays loaded until unload_library.
    static void* load_custom_libusb();
    static void* load_library(const std::string& path);
    static void unload_library(void* library);

    // The address of `name` in `library`, or null. When it is null and
    // loader_error is given, it receives the loader's text (empty when the
    // loader has none, e.g. a symbol whose value is null).
    static void* find_symbol(void* library, const char* name, std::string* loader_error);
    // Whether a loader text says the symbol is not in the library (rather
    // than some other loader failure): "symbol not found" as the macOS loader
    // words it and Windows lookups are reported here, "undefined symbol" as
    // glibc's loader words it.
    static bool is_missing_symbol(const std::string& loader_error) {
        return loader_error.find(SYMBOL_NOT_FOUND) != std::string::npos ||
               loader_error.find(UNDEFINED_SYMBOL) != std::string::npos;
    }

    static constexpr const char* SYMBOL_NOT_FOUND = "symbol not found";
    static constexpr const char* UNDEFINED_SYMBOL = "undefined symbol";
};
