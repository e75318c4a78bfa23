// The platform functions on Linux: windows and pixels through Xlib on the
// server of $DISPLAY, processes through /proc and signals, the
// display-sharing library through the dynamic loader.
#include "platform/Util.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/Process_Table.h"
#include "platform/X_Connection.h"
#include "platform/X_Screen_Grabber.h"
#include "platform/X_Window_Finder.h"
#include "IMAXOutput.h"

namespace {

constexpr const char* DISPLAY_PROCESS = "Push2DisplayProcess";
constexpr const char* KILL_FAILED = "Cannot kill Live display process: %d";

// Beside the DAW's display process, relative to the running executable's
// folder; then wherever the loader finds it.
constexpr const char* CUSTOM_LIBUSB_BESIDE = "/../Push2/libusb-1.0-zem.so";
constexpr const char* CUSTOM_LIBUSB_NAME = "libusb-1.0-zem.so";

const std::vector<int> NOT_FOUND = {0};

std::string executable_folder() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return std::string();
    std::string exe(path, size_t(n));
    return exe.substr(0, exe.rfind('/'));
}

void post_kill_failure(int error) {
    Util::output().err(KILL_FAILED, error);
}

}  // namespace

// A server lost during a call leaves its answers void: nothing was found.
std::vector<int> Util::get_window_rect(const std::string& title) {
    X_Connection x;
    if (!x.is_open()) return NOT_FOUND;
    X_Window_Finder finder(x);
    std::vector<int> rect = finder.find(title, finder.top_levels());
    return x.is_lost() ? NOT_FOUND : rect;
}

uint8_t* Util::capture_screen(int x, int y, int* w, int* h) { return capture_screen(x, y, w, h, nullptr, 0); }

uint8_t* Util::capture_screen(int x, int y, int* w, int* h, uint8_t* block, size_t capacity) {
    X_Screen_Grabber::Block kept(block);  // freed on every way out but a capture
    if (!w || !h) return nullptr;
    X_Connection connection;
    if (!connection.is_open()) return nullptr;
    X_Screen_Grabber::Area area =
        X_Screen_Grabber::clip(x, y, *w, *h, connection.screen_width(), connection.screen_height());
    *w = area.w;
    *h = area.h;
    if (!connection.grabber().grab(connection, area, kept, capacity) || connection.is_lost()) return nullptr;
    return kept.release();
}

bool Util::kill_live_p2_process() {
    bool found = false;
    for (pid_t pid : Process_Table::find(DISPLAY_PROCESS)) {
        int error = 0;
        if (Process_Table::end(pid, &error)) return true;
        // One that went away by itself was not there to end; look for another.
        if (error == ESRCH) continue;
        post_kill_failure(error);
        found = true;
    }
    return found;
}

void* Util::load_custom_libusb() {
    std::string folder = executable_folder();
    if (!folder.empty()) {
        if (void* lib = load_library(folder + CUSTOM_LIBUSB_BESIDE)) return lib;
    }
    return load_library(CUSTOM_LIBUSB_NAME);
}

void* Util::load_library(const std::string& path) { return dlopen(path.c_str(), RTLD_LAZY); }

void Util::unload_library(void* library) {
    if (library) dlclose(library);
}

void* Util::find_symbol(void* library, const char* name, std::string* loader_error) {
    dlerror();  // only an error of this lookup counts
    void* address = library && name ? dlsym(library, name) : nullptr;
    if (!address && loader_error) {
        const char* text = dlerror();
        *loader_error = text ? text : "";
    }
    return address;
}
