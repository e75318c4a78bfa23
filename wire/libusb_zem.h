// The calls the display-sharing library exports beside the libusb API, with
// unmangled names, for a component that finds them by name at run time. The
// library defines them from these declarations, and the plug-in's link types
// the calls it resolves from them.
// None takes a lock; in a process without a shared record none has an effect.
#pragma once

#include <stdint.h>

#define LIBUSB_ZEM_EXPORT __attribute__((visibility("default")))

struct shared_state;

#ifdef __cplusplus
extern "C" {
#endif

// 130. Handing over the handshake code 614207 lets this process switch
// sharing later (libusb_zem_use_shared_buffer).
LIBUSB_ZEM_EXPORT int libusb_zem_get_version(int code);
// The shared record, or null when this process has none.
LIBUSB_ZEM_EXPORT struct shared_state* libusb_zem_get_state(void);
// 1: composite; 0: stop (and end compositing in this process). Needs the handshake.
LIBUSB_ZEM_EXPORT void libusb_zem_use_shared_buffer(int on);
// Non-zero while a live process has a controller open through the library.
LIBUSB_ZEM_EXPORT int libusb_zem_is_push2_open(void);
// Keeps the plug-in's picture showing for the next 5000 display transfers.
LIBUSB_ZEM_EXPORT void libusb_zem_heartbeat(void);
// app: 0 to 7, or -1 for every app; show 0 hides that app's picture. x, y,
// w, h: the viewport on the display; xo, yo: the point of the plug-in's
// frame shown at (x, y); -1 leaves any of these six as it is. fade: -1
// (none) or 0 (the plug-in's picture) to 63 (the display process's), always taken.
LIBUSB_ZEM_EXPORT void libusb_zem_viewport(int app, int show, int x, int y, int w, int h, int xo, int yo, int fade);
// fetch 0: copies line_count lines of buf (from its start) into the back
// render buffer at first_line and marks it filled; a null buf fills the
// whole back buffer with the byte fill. fetch 1: copies the store buffer's
// lines into buf and switches storing on. 1 when done, 0 when not.
LIBUSB_ZEM_EXPORT int libusb_zem_fill_buf(uint8_t* buf, int fill, int first_line, int reserved, int line_count, int fetch);
LIBUSB_ZEM_EXPORT void libusb_zem_set_store_rendered(int on);
// Ends compositing in this process for good.
LIBUSB_ZEM_EXPORT void libusb_zem_close(void);
// Resets the record to its initial values: 0, or -1 without a record.
LIBUSB_ZEM_EXPORT int libusb_zem_init_shared(void);
// Kept for callers of earlier versions; they do nothing.
LIBUSB_ZEM_EXPORT int libusb_zem_fill_mask(void);
LIBUSB_ZEM_EXPORT void libusb_zem_set_chroma(int chroma);
LIBUSB_ZEM_EXPORT void libusb_zem_set_mask_type(int type);

// Sends one log line, cut to 255 characters, as a UDP datagram to
// 127.0.0.1 port 6969: 0 when it went out, 1 when not.
LIBUSB_ZEM_EXPORT int libusb_send_socket_output(const char* text);

#ifdef __cplusplus
}
#endif
