// The library's one instance in this process, its load and unload hooks, and
// the exported calls that forward to it.
#include "Process_Library.h"
#include "libusb_zem.h"

namespace {

// Constant-initialised, so the hooks find it in a defined state even when a
// libusb call arrives before the load hook has run.
Sharing_Library g_library;

__attribute__((constructor)) void con() { g_library.load(Shared_File::path_from_environment()); }
__attribute__((destructor)) void des() { g_library.unload(); }

}  // namespace

Sharing_Library& process_library() { return g_library; }

extern "C" {

int libusb_zem_get_version(int code) { return g_library.get_version(code); }
shared_state* libusb_zem_get_state(void) { return g_library.get_state(); }
void libusb_zem_use_shared_buffer(int on) { g_library.use_shared_buffer(on); }
int libusb_zem_is_push2_open(void) { return g_library.is_push2_open(); }
void libusb_zem_heartbeat(void) { g_library.heartbeat(); }
void libusb_zem_viewport(int app, int show, int x, int y, int w, int h, int xo, int yo, int fade) {
    g_library.viewport(app, show, x, y, w, h, xo, yo, fade);
}
int libusb_zem_fill_buf(uint8_t* buf, int fill, int first_line, int reserved, int line_count, int fetch) {
    return g_library.fill_buf(buf, fill, first_line, reserved, line_count, fetch);
}
void libusb_zem_set_store_rendered(int on) { g_library.set_store_rendered(on); }
void libusb_zem_close(void) { g_library.close(); }
int libusb_zem_init_shared(void) { return g_library.init_shared(); }
int libusb_zem_fill_mask(void) { return 1; }
void libusb_zem_set_chroma(int) {}
void libusb_zem_set_mask_type(int) {}
int libusb_send_socket_output(const char* text) { return g_library.send_log(text); }

}
