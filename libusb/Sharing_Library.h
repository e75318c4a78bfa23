// The display-sharing library as loaded into one process: the shared record
// (through its file), the process's own flags, the `libusb_zem_` calls that
// another component drives by name, and what the libusb hooks add to
// opening, closing and submitting. The exported C functions and the hooks
// forward to the one instance of the process.
//
// A process without a record (the file could not be opened or mapped) gets
// no effect from any call: each returns at once, with 0 or null.
#pragma once

#include <cstdint>

#include "Frame_Compositor.h"
#include "Shared_File.h"
#include "Udp_Log.h"

class Sharing_Library {
public:
    static constexpr int VERSION = 130;
    static constexpr int HANDSHAKE = 614207;

    constexpr explicit Sharing_Library(uint16_t log_port = Udp_Log::DEFAULT_PORT) : log(log_port), file(log) {}
    Sharing_Library(const Sharing_Library&) = delete;
    Sharing_Library& operator=(const Sharing_Library&) = delete;

    bool load(const char* path) { return file.load(path); }
    void unload() { file.unload(); }

    // The calls, one for each export.
    int get_version(int code);
    shared_state* get_state() const { return file.record(); }
    void use_shared_buffer(int on);
    int is_push2_open();
    void heartbeat();
    void viewport(int app, int show, int x, int y, int w, int h, int xo, int yo, int fade);
    int fill_buf(uint8_t* buf, int fill, int first_line, int reserved, int line_count, int fetch);
    void set_store_rendered(int on);
    void close() { g_closing = true; }
    int init_shared();

    // What the hooks add, after libusb has opened or before it closes a
    // device. A controller counts as open while a live process that opened
    // it has not closed it.
    void device_opened(int result, bool controller);
    void device_closed(bool controller);
    // A display transfer to a controller, before libusb submits it.
    void transfer_submitted(uint8_t* data, int length);
    // A claim of a controller that another process holds. An app beside
    // this process may hold the controller itself until it sees that this
    // process has opened it, and then hands it back: the claim is tried
    // again every CLAIM_RETRY_MS for up to CLAIM_WAIT_MS (more than two of
    // an app's heartbeats, at which it looks), while another loader lives.
    static constexpr unsigned CLAIM_WAIT_MS = 8000;
    static constexpr unsigned CLAIM_RETRY_MS = 20;
    bool app_may_hand_back() const;
    void claim_waits() const;
    void claim_waited(int result, unsigned waited_ms) const;

    int send_log(const char* text) const { return log.send(text); }
    bool authorised() const { return g_auth; }
    bool closing() const { return g_closing; }

private:
    bool controller_open() const;
    void set_viewport(zem_viewport& v, int show, int x, int y, int w, int h, int xo, int yo, int fade);
    bool lines_fit(int first_line, int line_count) const;
    void log_frame(const Step_Report& report);

    Udp_Log log;
    Shared_File file;
    Frame_Compositor compositor;
    bool g_auth = false;
    bool g_closing = false;
    // Controller handles this process has open through libusb.
    int controllers_open = 0;
};
