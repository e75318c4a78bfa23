// A fake display-sharing library: the eight calls the link resolves, each
// logged (Fake_Zem_Log), with the version FAKE_VERSION. Built several times:
// FAKE_OMIT_<CALL> leaves that one call out.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "Fake_Zem_Log.h"
#include "Push2_Frame.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string call_text(const char* name, std::initializer_list<int> args) {
    std::string text = std::string(name) + "(";
    const char* separator = "";
    for (int a : args) {
        text += separator + std::to_string(a);
        separator = ", ";
    }
    return text + ")";
}

}  // namespace

#ifndef FAKE_OMIT_USE_SHARED_BUFFER
FAKE_EXPORT void libusb_zem_use_shared_buffer(int on) { fake_zem::record(call_text("use_shared_buffer", {on})); }
#endif

#ifndef FAKE_OMIT_IS_PUSH2_OPEN
FAKE_EXPORT int libusb_zem_is_push2_open(void) {
    fake_zem::record("is_push2_open()");
    return fake_zem::next_push2_open();
}
#endif

#ifndef FAKE_OMIT_HEARTBEAT
FAKE_EXPORT void libusb_zem_heartbeat(void) { fake_zem::record("heartbeat()"); }
#endif

#ifndef FAKE_OMIT_VIEWPORT
FAKE_EXPORT void libusb_zem_viewport(int app, int show, int x, int y, int w, int h, int xo, int yo, int fade) {
    fake_zem::record(call_text("viewport", {app, show, x, y, w, h, xo, yo, fade}));
}
#endif

#ifndef FAKE_OMIT_FILL_BUF
FAKE_EXPORT int libusb_zem_fill_buf(uint8_t* buf, int fill, int first_line, int reserved, int line_count, int fetch) {
    fake_zem::record(call_text("fill_buf", {fill, first_line, reserved, line_count, fetch}));
    const size_t bytes = size_t(line_count) * Push2_Frame::LINE_BYTES;
    if (!buf || first_line != 0 || bytes > Push2_Frame::BLOCK_BYTES) return 0;
    // fetch 1 copies the store out to the caller. fetch 0 keeps the caller's frame as last_frame
    // and counts it.
    if (fetch) {
        std::memcpy(buf, fake_zem::store(), bytes);
    } else {
        std::memcpy(fake_zem::last_frame(), buf, bytes);
        fake_zem::count_filled();
    }
    return 1;
}
#endif

#ifndef FAKE_OMIT_GET_VERSION
FAKE_EXPORT int libusb_zem_get_version(int code) {
    fake_zem::record(call_text("get_version", {code}));
    // FAKE_VERSION is set per build, so one source yields the 129, 130 and 200 fakes.
    return FAKE_VERSION;
}
#endif

#ifndef FAKE_OMIT_SET_STORE_RENDERED
FAKE_EXPORT void libusb_zem_set_store_rendered(int on) { fake_zem::record(call_text("set_store_rendered", {on})); }
#endif

#ifndef FAKE_OMIT_GET_STATE
FAKE_EXPORT void* libusb_zem_get_state(void) {
    fake_zem::record("get_state()");
    // Returns null unless a test called set_has_record(true); the dump then prints its "no shared
    // record" line.
    return fake_zem::has_record() ? fake_zem::record_bytes() : nullptr;
}
#endif
