// The one link between the process and the controller's display. It finds
// the controller among the USB devices, claims its interface and sends whole
// frames (16-byte header, then the masked pixel block) to the display
// endpoint, synchronously (the default) or as asynchronous transfers, as the
// master object's `async` attribute says. Send failures are counted in runs
// (a frame that goes through ends one) and logged at the first failure of a
// run and then once per `error_interval`.
//
// A lost controller. A transfer that finds the device gone
// (LIBUSB_ERROR_NO_DEVICE, or a completion with LIBUSB_TRANSFER_NO_DEVICE)
// makes the link log one line, let go of the handle and count as closed;
// nothing more is submitted or waited for. The next open walks the bus again.
//
// open, close and refresh_display are serialised by one non-recursive mutex;
// dump takes it too, only to read whether the display is open. set_master
// and list_devices take no lock.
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
//   handle and ends libusb. Transfers that outlast the guard are taken off
//   libusb's books by the close of the handle; the link then frees them and
//   keeps no pointer to them. A device found gone is not waited for: the
//   link takes what it has given back and closes the handle.
// So a transfer never sees `send_buf` change under it and never outlives
// the handle. Completions run async_callback on the thread that handles the
// events, which holds the link's mutex at that moment.
//
// Display sharing. Under the DAW the DAW's own display process may hold the
// controller with the display-sharing library preloaded. The link then loads
// the same library (Zem_Library: lazily, once, at the first is_custom()),
// and while the master object is the live master it hands its frames to
// that library instead of the bus, and sets, fades and keeps alive the
// viewport in which the display process shows them. The link shares when
// the display process holds the controller at open; a link that took the
// device itself sends to the device.
//
// The holder may go (killed, crashed) or come back while an app has the
// display. A sharing link asks the library whether a live process still
// holds the controller at every heartbeat and open, and at a refresh at most
// once a second; once none does, it logs one line, stops sharing and takes
// the controller itself. A live-master link that holds the controller and
// finds a display process that has opened it again (at a heartbeat, an
// open, or a refresh at most once a second) lets go of it and shares again.
// The sharing library in the display process holds that process's claim
// back meanwhile, so the display process waits for the controller instead
// of giving up.
//
// A link that has lost its way out (opened and not closed, yet neither
// sharing nor holding the controller: the controller was pulled, or a new
// display process took it first) keeps looking at every heartbeat: it
// shares when a display process holds the controller and takes the
// controller when it is there and free, and says so in one line. Its
// attempts in between log nothing; the loss was reported when it happened.
//
// Sharing that starts again, or starts after the app held the controller
// itself, writes back the viewports the app last set (Viewport_Memory), so
// the app's picture shows where it was. An app that set none gets the
// display process's picture first, as at open.
//
// A fast replug. A controller pulled and plugged back while nothing was
// sent leaves a handle to a device that is gone. An open asks the device's
// status first; a handle that answers "no device" is let go of as a lost
// device, and the open walks the bus again. A controller answers at once;
// the wait for an answer is bounded tightly (Push2_Device::STATUS_TIMEOUT_MS),
// and a device that does not answer in time counts as still there.
#pragma once

#include <libusb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "Push2_Frame.h"
#include "Zeroed_Block.h"
#include "link/Usb_Context.h"
#include "link/Viewport_Memory.h"
#include "link/Zem_Library.h"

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
    // Stops sharing and closes the device; true when something was open.
    bool close();
    // Sends one frame: buf is an unmasked pixel block, or null for banner_buf.
    void refresh_display(const uint8_t* buf);
    void set_master(IPush2_Master* master, IMAX_Lumadeck_Output* output);
    // An object going away: its master and output are dropped where the link
    // still holds them (they stay after a master leaves the group, so that
    // the last closing frame and lines still reach their place).
    void forget_master(const IPush2_Master* gone, const IMAX_Lumadeck_Output* gone_output);
    // Logs every USB device and tries to open the controller once; true when
    // a controller was listed. The flag has no effect.
    bool list_devices(bool flag);
    void dump();
    // Whether the display-sharing library is accepted. The first call of
    // the link probes it (through open(true)); a call from another thread
    // meanwhile waits for that probe.
    bool is_custom();
    // Whether the display is open: a device handle or the shared display.
    bool is_open();
    // Opened and not closed since, whether or not the link has a way to the
    // display at the moment: what the app sets for it now still counts.
    bool wants_display();

    // Display-sharing calls. Each does nothing while no sharing library is
    // accepted; get_zem_display_buf still unmasks the buffer it is given.
    void set_use_zem(bool on);
    // Keeps the shared picture showing; only while the display is open.
    void send_heartbeat();
    // The frame regions the display process last sent, unmasked.
    void get_zem_display_buf(uint8_t* buf);
    // app -1 addresses every app; -1 in x .. yo keeps that value; fade -1
    // keeps the fade, 0 shows the app's picture fully, 63 the DAW's.
    void set_m4l_viewport(int app, bool show, int x, int y, int w, int h, int xo, int yo, int fade);
    void close_m4l_viewport(int app);
    void full_m4l_viewport(int app);
    void set_m4l_viewport_fade(int app, int fade);

    // Unmasked pixel block written by the display engine (banner or black);
    // sent when refresh_display is given no buffer. Push2_Frame::BLOCK_BYTES long.
    uint8_t* banner_buf() { return blocks->banner; }
    // What the sharing library's handshake answered; 0 until the probe has
    // run. Read after is_custom() (which orders it after the probe).
    int version = 0;

private:
    friend void LIBUSB_CALL async_callback(libusb_transfer* transfer);

    // Transfers of one frame: the header and the pixel block.
    static constexpr int FRAME_TRANSFERS = 2;
    static constexpr uint32_t ERROR_INTERVAL = 1000;

    bool open_direct(IMAX_Lumadeck_Output& errors);
    bool reaches_device();
    // Whether the device is a controller that the walk tried to take.
    bool take_device(libusb_device* device, IMAX_Lumadeck_Output& errors);
    bool list_device(libusb_device* device);
    bool send(const uint8_t* data, int length, int slot, bool async, int& result);
    bool submit(const uint8_t* data, int length, int slot, int& result);
    bool transfers_in_flight() const;
    bool settle_transfers();
    bool cancel_transfers();
    void take_given_back();
    void free_stranded_transfers();
    void release_handle(bool lost);
    void close_handle(bool lost);
    void lose_device();
    void transfer_done(libusb_transfer* transfer);
    bool count_failure();
    void report_failure(int result);

    bool live_master() const;
    long async_mode() const;
    long log_render() const;
    IMAX_Lumadeck_Output& log() const;

    // The probe itself; runs inside open(true), under the mutex.
    bool check_custom_libusb();
    bool start_sharing(bool fade);
    void stop_sharing();
    void follow_holder();
    void take_from_gone_holder();
    void hand_back_to_holder();
    bool lost_way() const;
    void find_way_back();
    void restore_viewports(bool fade);
    bool holder_check_due();
    bool shared_mode() const;
    void viewport_fade(int app, int fade);
    void app_viewport(int app, int show, int x, int y, int w, int h, int xo, int yo, int fade);
    void dump_sharing();

    std::atomic<IPush2_Master*> master{nullptr};
    std::atomic<IMAX_Lumadeck_Output*> output;
    libusb_device_handle* handle = nullptr;
    // Held while the link holds the controller or shares the display.
    Usb_Context usb;
    // Read by refreshes while the first is_custom() may still be probing.
    std::atomic<bool> custom{false};
    std::atomic<bool> check_pending{true};
    std::once_flag probe_once;
    bool shared_open = false;
    // Opened and not closed since: the app wants the display, whether or not
    // the link has a way to it at the moment.
    bool open_wanted = false;
    // When a refresh next asks whether the display process still holds the controller.
    std::chrono::steady_clock::time_point next_holder_check{};
    // The banner and the masked frame being sent, in one zeroed block: a
    // link that never sends costs none of its 640 KB.
    struct Blocks {
        alignas(8) uint8_t banner[Push2_Frame::BLOCK_BYTES];
        alignas(8) uint8_t send[Push2_Frame::BLOCK_BYTES];
    };
    const Zeroed_Block<Blocks> blocks = make_zeroed_block<Blocks>();
    std::atomic<bool> closing{false};
    std::mutex mutex;
    uint32_t error_count = 0;
    uint32_t error_interval = ERROR_INTERVAL;
    // Asynchronous transfers submitted and not yet completed, by slot.
    std::atomic<libusb_transfer*> in_flight[FRAME_TRANSFERS] = {};
    // A completion found the device gone; the link lets go of it at its next step.
    std::atomic<bool> device_gone{false};
    // Bound by the probe; its calls are made only once it is accepted.
    Zem_Library zem;
    Viewport_Memory viewports;
};
