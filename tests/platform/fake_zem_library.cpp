// A stand-in for the display-sharing library: just the eight calls the link
// resolves, so that the loader can be tested on its own. It answers the
// handshake as the real library does.
#include <cstddef>

#include "Zem_Handshake.h"

extern "C" {

int libusb_zem_use_shared_buffer(int on) { return on; }
int libusb_zem_is_push2_open(void) { return 0; }
void libusb_zem_heartbeat(void) {}
void libusb_zem_viewport(int, int, int, int, int, int, int, int, int) {}
void libusb_zem_fill_buf(unsigned char*, int, int, int, int, int) {}
int libusb_zem_get_version(int code) { return code == Zem_Handshake::CODE ? Zem_Handshake::VERSION : 0; }
void libusb_zem_set_store_rendered(int) {}
void* libusb_zem_get_state(void) { return NULL; }
}
