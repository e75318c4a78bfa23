// The one link between the process and the controller's display. It finds
// the controller among the USB devices, claims its interface and sends whole
// frames (16-byte header, then the masked pixel block) to the display
// endpoint, synchronously (the default) or as asynchronous transfers, as the
// master object's `async` attribute says. Send failures are counted and
// logged once per `error_interval`.
//
// open, close and refresh_display are serialised by one non-recursive mutex;
// set_master, list_devices and dump take no lock.
//
// Asynchronous transfers. The link starts no thread, and libusb delivers a
// completion only while someone handles its events. The link does that
// itself, always under its mutex and always with a bound:
// - before a refresh writes `send_buf` again, it handles events until every
//   transfer it submitted earlier has completed. libusb ends an overdue
//   transfer at its 1000 ms timeout, so the wait is bounded by that; as a
//   last guard the link gives up after twice the timeout, counts the frame
//   as not sent and leaves `send_buf` alone;
// - close cancels what is still in flight and handles events until those
//   transfers are reaped, and only then releases the interface, closes the
//   handle and ends libusb.
// So a transfer never sees `send_buf` change under it and never outlives
// the handle. Completions run async_callback on the thread that handles the
// events, which holds the link's mutex at that moment.
#pragma once

#include <libusb.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Push2_Frame.h"

class IMAX_Lumadeck_Output;
class IPush2_Master;

// Completion of an asynchronous transfer of the link found in its user data.
void LIBUSB_CALL async_callback(libusb_transfer* transfer);

class Push2_USB {
public:
    explicit Push2_USB(IMAX_Lumadeck_Output* output);
    ~Push2_USB();
    Push2_USB(const Push2_USB&) = delete;
    Push2_USB& operator=(const Push2_USB&) = delete;

    // check_only: probe the display-sharing library and return whether it
    // is accepted. Otherwise open the display; true when it is open.
    bool open(bool check_only);
    // Closes the device; true when something was open.
    bool close();
    // Sends one frame: buf is an unmasked pixel block, or null for banner_buf.
    void refresh_display(const uint8_t* buf);
    void set_master(IPush2_Master* master, IMAX_Lumadeck_Output* output);
    // Logs every USB device and tries to open the controller once; true when
    // a controller was listed. The flag has no effect.
    bool list_devices(bool flag);
    void dump();
    // Whether the display-sharing library is in use; probes it once.
    bool is_custom();
    // Whether the display is open: a device handle or the shared display.
    bool is_open();

    // Display-sharing calls. Each does nothing while no sharing library is
    // accepted; get_zem_display_buf still unmasks the buffer it is given.
    void set_use_zem(bool on);
    void send_heartbeat();
    void get_zem_display_buf(uint8_t* buf);
    // app -1 addresses every app; -1 in x .. yo keeps that value; fade -1
    // keeps the fade, 0 shows the app's picture fully, 63 the DAW's.
    void set_m4l_viewport(int app, bool show, int x, int y, int w, int h, int xo, int yo, int fade);
    void close_m4l_viewport(int app);
    void full_m4l_viewport(int app);
    void set_m4l_viewport_fade(int app, int fade);

    // Unmasked pixel block written by the display engine (banner or black);
    // sent when refresh_display is given no buffer.
    alignas(8) uint8_t banner_buf[Push2_Frame::BLOCK_BYTES];
    // What the sharing library's handshake answered; 0 until the probe has
    // run. Read after is_custom() (which orders it after the probe).
    int version = 0;

private:
    friend void LIBUSB_CALL async_callback(libusb_transfer* transfer);

    // Transfers of one frame: the header and the pixel block.
    static constexpr int FRAME_TRANSFERS = 2;
    static constexpr uint32_t ERROR_INTERVAL = 1000;

    bool open_direct();
    void take_device(libusb_device* device);
    bool list_device(libusb_device* device);
    bool send(const uint8_t* data, int length, int slot, bool async, int& result);
    bool submit(const uint8_t* data, int length, int slot, int& result);
    bool transfers_in_flight() const;
    bool settle_transfers();
    void cancel_transfers();
    void transfer_done(libusb_transfer* transfer);
    bool count_failure();
    void report_failure(int result);

    bool live_master() const;
    long async_mode() const;
    long log_render() const;
    IMAX_Lumadeck_Output& log() const;

    // The display-sharing library. Until its binding exists no library is
    // ever accepted (`custom` stays false), and these calls do nothing.
    bool probe_sharing();
    bool start_sharing(bool fade);
    int zem_is_push2_open() const { return 0; }
    void zem_use_shared_buffer(int) {}
    void zem_set_viewport_fade(int, int) {}
    void zem_fill_buf() {}
    void zem_fetch_buf(uint8_t*) {}
    void zem_heartbeat() {}
    void zem_viewport(int, int, int, int, int, int, int, int, int) {}
    void dump_sharing() {}

    std::atomic<IPush2_Master*> master{nullptr};
    std::atomic<IMAX_Lumadeck_Output*> output;
    libusb_device_handle* handle = nullptr;
    // Read by refreshes while the first is_custom() may still be probing.
    std::atomic<bool> custom{false};
    std::atomic<bool> check_pending{true};
    bool shared_open = false;
    alignas(8) uint8_t send_buf[Push2_Frame::BLOCK_BYTES];
    std::atomic<bool> closing{false};
    std::mutex mutex;
    uint32_t error_count = 0;
    uint32_t error_interval = ERROR_INTERVAL;
    // Asynchronous transfers submitted and not yet completed, by slot.
    std::atomic<libusb_transfer*> in_flight[FRAME_TRANSFERS] = {};
};
