// The compositing step of the transfer path: for each display transfer that
// the display process submits to the controller, paint the plug-in's frame
// (the front render buffer of the record) into every shown app's viewport of
// the outgoing data, swap the render buffers at the frame's last transfer
// when the plug-in has filled the back one, and stop painting when the
// plug-in's heartbeat has gone quiet.
//
// A frame is a 16-byte header transfer, then 20 data transfers of 8 lines;
// a data transfer's place in the frame follows from the bytes sent since the
// header. Apps are painted in index order, so a higher index lies on top
// where viewports overlap; all cut from the one plug-in frame.
//
// Plain functions over (record, transfer bytes): the libusb hook is a thin
// wrapper, and tests drive the step without USB.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Clamped_Viewport.h"
#include "Fade_Table.h"
#include "Shared_Record.h"

// What one diagnostics frame reports on its first data transfer.
struct Step_Report {
    bool diagnostics = false;
    int zem = 0;
    int g_render_buf = 0;
    int index = 0;
    zem_viewport app0{};  // the viewport of app 0 as the record held it
    int rows_copied = 0;
    long bytes_copied = 0;
};

class Frame_Compositor {
public:
    static constexpr uint32_t DIAGNOSTICS_FRAME = 250;  // one frame in this many reports
    static constexpr uint32_t QUIET_TRANSFERS = 5000;   // painting stops this many transfers after a heartbeat
    static constexpr uint32_t HEARTBEAT_LIMIT = 1000001;

    // Only bulk transfers to the display endpoint of a controller carry frames.
    static bool is_display_transfer(uint8_t type, uint8_t endpoint, uint16_t vendor, uint16_t product);

    // One submitted display transfer. Nothing without a record; nothing but
    // the byte count while the process is closing or for a header.
    Step_Report step(shared_state* record, bool closing, uint8_t* data, int length);

    bool showing() const { return g_showing_zem; }

private:
    struct Transfer {
        uint8_t* data;
        size_t bytes;
        uint64_t index;  // place in the frame: lines 8·index to 8·index + 7
        bool logframe;
    };

    void start_frame();
    void composite(shared_state& record, const Transfer& transfer, Step_Report& report);
    void swap_if_filled(shared_state& record, const Transfer& transfer);
    bool beat(shared_state& record);
    void paint_lines(shared_state& record, const uint8_t* source, const Transfer& transfer, bool show);
    void store_live(shared_state& record, const uint8_t* line, int64_t frame_line);
    void paint_app(int app, shared_state& record, const uint8_t* source, uint8_t* line, int64_t frame_line,
                   bool show, bool logframe);
    void report_frame(const shared_state& record, const zem_viewport& app0, const Transfer& transfer,
                      Step_Report& report) const;

    uint64_t g_transferred = 0;
    uint32_t g_transfer_count = 0;
    bool g_showing_zem = true;
    int rows_copied = 0;
    long bytes_copied = 0;
    Clamped_Viewport viewports[shared_state::MAX_APPS] = {};
    Fade_Table fades[shared_state::MAX_APPS] = {};
};
