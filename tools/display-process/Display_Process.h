// The stand-in for the DAW's display process: owns the controller through
// libusb and sends it frames the way the DAW does, a 16-byte header transfer
// and then 20 bulk transfers of 16,384 bytes to the display endpoint, about
// 60 frames a second.
//
// Transfers go out asynchronously by default (libusb_submit_transfer for
// each, all 21 of a frame queued in order), as the DAW's own process sends
// them, and because an interposer of libusb_submit_transfer sees those on any
// libusb build. The synchronous mode (libusb_bulk_transfer) reaches that call
// only where libusb calls its own exported libusb_submit_transfer through the
// symbol table (Debian's 1.0.26 does; a libusb built with its internal calls
// bound directly, or linked statically, does not).
//
// The device is found by walking the device list and opened with
// libusb_open for the same reason: libusb_open_device_with_vid_pid opens
// through libusb's internal call, which an interposer may not see.
#pragma once

#include <libusb.h>

#include <csignal>
#include <cstdint>
#include <memory>

#include "link/Push2_Device.h"
#include "Push2_Frame.h"
#include "Test_Picture.h"

class Display_Process {
public:
    static constexpr int FRAMES_PER_SECOND = 60;
    static constexpr unsigned TIMEOUT_MS = 1000;

    explicit Display_Process(bool synchronous);
    ~Display_Process();
    Display_Process(const Display_Process&) = delete;
    Display_Process& operator=(const Display_Process&) = delete;

    // Initialises libusb, opens the controller and claims its interface.
    bool open();
    // Sends frames until `frames` are sent (0: no limit) or stop is set; a
    // send that fails once stop is set ends the run as the stop does.
    bool run(uint64_t frames, const volatile sig_atomic_t& stop);
    uint64_t frames_sent() const { return sent; }

private:
    struct Pending {
        int outstanding = 0;
        int failure = LIBUSB_SUCCESS;
    };

    libusb_device_handle* find_controller();
    bool send_frame(const volatile sig_atomic_t& stop);
    bool send_sync();
    bool send_async(const volatile sig_atomic_t& stop);
    void end_outstanding();
    bool allocate_transfers();
    static void LIBUSB_CALL transfer_done(libusb_transfer* transfer);
    void report(const char* what, int error) const;

    bool synchronous;
    libusb_context* context = nullptr;
    libusb_device_handle* handle = nullptr;
    bool claimed = false;
    uint64_t sent = 0;
    Test_Picture picture;
    uint8_t header[Push2_Frame::HEADER_BYTES];
    std::unique_ptr<uint8_t[]> block;
    libusb_transfer* transfers[1 + Push2_Device::TRANSFERS_PER_FRAME] = {};
    Pending pending;
};
