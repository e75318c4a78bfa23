/* A stand-in for the display-sharing library: just the eight calls the link
   resolves, so that the loader can be tested on its own. */
#include <stddef.h>

#define HANDSHAKE 614207
#define VERSION 130

int libusb_zem_use_shared_buffer(int on) { return on; }
int libusb_zem_is_push2_open(void) { return 0; }
void libusb_zem_heartbeat(void) {}
void libusb_zem_viewport(int app, int show, int x, int y, int w, int h, int xo, int yo, int fade) {}
void libusb_zem_fill_buf(unsigned char* buf, int fill, int first, int unused, int lines, int fetch) {}
int libusb_zem_get_version(int code) { return code == HANDSHAKE ? VERSION : 0; }
void libusb_zem_set_store_rendered(int on) {}
void* libusb_zem_get_state(void) { return NULL; }
