#include "link/Zem_Library.h"

#include <cstdlib>
#include <string>

#include "IMAX_Lumadeck_Output.h"
#include "Push2_Frame.h"
#include "platform/Util.h"

namespace {

// The one call a plain libusb lacks; resolved first, so that its absence
// tells a plain libusb from a sharing library that misses a call.
constexpr const char* FIRST_CALL = "libusb_zem_use_shared_buffer";

}  // namespace

Zem_Library::~Zem_Library() {
    // A refused library stays loaded: nothing of it may be called, and the
    // process keeps it as it found it.
    if (is_accepted) Util::unload_library(library);
}

bool Zem_Library::bind(IMAX_Lumadeck_Output& log) {
    if (library) return is_accepted;
    log.info("Checking for custom libusb");
    library = load();
    if (!library) return false;
    log.debug("Found libusb");
    if (!resolve_first(log)) return false;
    log.debug("Found custom calls");
    const bool complete = resolve_rest();
    if (get_version_call) version_number = get_version_call(HANDSHAKE);
    log.debug("libusb %d", version_number);
    is_accepted = complete && version_number >= MIN_VERSION;
    return is_accepted;
}

void* Zem_Library::load() const {
    const char* path = std::getenv(PATH_VARIABLE);
    if (path && *path) return Util::load_library(path);
    return Util::load_custom_libusb();
}

bool Zem_Library::resolve_first(IMAX_Lumadeck_Output& log) {
    std::string loader_error;
    void* address = Util::find_symbol(library, FIRST_CALL, &loader_error);
    if (address) {
        use_shared_buffer_call = reinterpret_cast<Use_Shared_Buffer>(address);
        return true;
    }
    // A symbol found with a null value leaves the loader nothing to say.
    if (loader_error.empty()) return false;
    if (Util::is_missing_symbol(loader_error)) log.debug("Custom library not loaded");
    else log.err("%s", loader_error.c_str());
    return false;
}

bool Zem_Library::resolve_rest() {
    // Every lookup is made, in this order, even after one has failed.
    bool all = true;
    all = resolve("libusb_zem_is_push2_open", is_push2_open_call) && all;
    all = resolve("libusb_zem_heartbeat", heartbeat_call) && all;
    all = resolve("libusb_zem_viewport", viewport_call) && all;
    all = resolve("libusb_zem_fill_buf", fill_buf_call) && all;
    all = resolve("libusb_zem_get_version", get_version_call) && all;
    all = resolve("libusb_zem_set_store_rendered", set_store_rendered_call) && all;
    all = resolve("libusb_zem_get_state", get_state_call) && all;
    return all;
}

template <typename Call>
bool Zem_Library::resolve(const char* name, Call& call) {
    call = reinterpret_cast<Call>(Util::find_symbol(library, name, nullptr));
    return call != nullptr;
}

void Zem_Library::use_shared_buffer(int on) const {
    if (is_accepted) use_shared_buffer_call(on);
}

int Zem_Library::is_push2_open() const {
    return is_accepted ? is_push2_open_call() : 0;
}

void Zem_Library::heartbeat() const {
    if (is_accepted) heartbeat_call();
}

void Zem_Library::viewport(int app, int show, int x, int y, int w, int h, int xo, int yo, int fade) const {
    if (is_accepted) viewport_call(app, show, x, y, w, h, xo, yo, fade);
}

void Zem_Library::fill_buf(uint8_t* buf, int fetch) const {
    // The whole frame, from its first line: the link always hands over or
    // fetches complete frames.
    constexpr int FILL_BYTE = 0;
    constexpr int FIRST_LINE = 0;
    constexpr int RESERVED = 0;
    if (is_accepted) fill_buf_call(buf, FILL_BYTE, FIRST_LINE, RESERVED, Push2_Frame::HEIGHT, fetch);
}

const uint8_t* Zem_Library::state() const {
    return is_accepted ? reinterpret_cast<const uint8_t*>(get_state_call()) : nullptr;
}
