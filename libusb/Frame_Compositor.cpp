/*
 * Runs one submitted display transfer through the compositor. step finds the transfer's place in
 * the frame from the bytes sent since the header. composite takes a snapshot of the record, swaps
 * the render buffers, ticks the heartbeat and paints each shown app's viewport line by line. The
 * frame position, heartbeat state and diagnostics counts are members kept across calls, so step
 * must see every transfer in the order it was submitted, headers included.
 */
#include "Frame_Compositor.h"

#include <libusb.h>

#include <algorithm>
#include <cstring>

#include "Line_Painter.h"
#include "Push2_Device.h"

namespace {

// The frame's last data transfer, where render buffers swap and the diagnostics counts reset.
constexpr uint64_t LAST_TRANSFER = Push2_Device::TRANSFERS_PER_FRAME - 1;

uint8_t* line_at(uint8_t* block, int64_t line) { return block + size_t(line) * Push2_Frame::LINE_BYTES; }
const uint8_t* line_at(const uint8_t* block, int64_t line) { return block + size_t(line) * Push2_Frame::LINE_BYTES; }

}  // namespace

bool Frame_Compositor::is_display_transfer(uint8_t type, uint8_t endpoint, uint16_t vendor, uint16_t product) {
    return type == LIBUSB_TRANSFER_TYPE_BULK && endpoint == Push2_Device::DISPLAY_ENDPOINT &&
           Push2_Device::is_controller(vendor, product);
}

Step_Report Frame_Compositor::step(shared_state* record, bool closing, uint8_t* data, int length) {
    Step_Report report;
    if (!record) return report;
    // A negative length counts as no bytes.
    const size_t bytes = length > 0 ? size_t(length) : 0;
    const bool header = bytes == Push2_Frame::HEADER_BYTES;
    if (header) start_frame();
    // start_frame zeroes the count at each header, so with transfers of TRANSFER_BYTES the third
    // data transfer after a header finds two transfers' bytes behind it and gets index 2. The
    // header's own bytes stay in the count, and the floor division drops them while a transfer is
    // longer than the header.
    const uint64_t index = header ? 0 : g_transferred / Push2_Device::TRANSFER_BYTES;
    // Only the DIAGNOSTICS_FRAME-th frame of each cycle is logged, that is, every 250th.
    const Transfer transfer{data, bytes, index, !header && g_transfer_count == DIAGNOSTICS_FRAME};
    if (!closing && !header && data) composite(*record, transfer, report);
    // The reset sits outside composite, so it also happens while closing or when the data is null.
    if (index == LAST_TRANSFER && transfer.logframe) {
        g_transfer_count = 0;
        rows_copied = 0;
        bytes_copied = 0;
    }
    g_transferred += bytes;
    return report;
}

void Frame_Compositor::start_frame() {
    g_transferred = 0;
    // A diagnostics frame cut short never reaches its reset; start counting again.
    if (g_transfer_count >= DIAGNOSTICS_FRAME) g_transfer_count = 0;
    g_transfer_count += 1;
}

void Frame_Compositor::composite(shared_state& record, const Transfer& transfer, Step_Report& report) {
    // Read once: the plug-in may rewrite the record while this transfer is painted.
    const uint8_t* source = record.render_buf[record.g_render_buf != 0 ? 1 : 0];
    const zem_viewport app0 = record.viewports[0];
    for (int app = 0; app < shared_state::MAX_APPS; ++app)
        viewports[app] = record.viewports[app].show ? Clamped_Viewport::from(record.viewports[app]) : Clamped_Viewport{};
    swap_if_filled(record, transfer);
    const bool show = beat(record);
    paint_lines(record, source, transfer, show);
    if (transfer.index == 0 && transfer.logframe) report_frame(record, app0, transfer, report);
}

// This transfer still shows the old front buffer; the next frame the new one.
void Frame_Compositor::swap_if_filled(shared_state& record, const Transfer& transfer) {
    if (transfer.index != LAST_TRANSFER || !record.buffer_filled) return;
    record.g_render_buf = record.g_render_buf != 0 ? 0 : 1;
    record.buffer_filled = 0;
    record.heartbeat_count = 0;
}

// Whether this transfer paints: sharing is on and the heartbeat was recent
// as of the previous transfer.
bool Frame_Compositor::beat(shared_state& record) {
    // show uses the state left by the previous call; the update below only takes effect on the
    // next transfer.
    const bool show = record.use_zem != 0 && g_showing_zem;
    uint32_t count = record.heartbeat_count;
    g_showing_zem = count < QUIET_TRANSFERS;
    count += 1;
    // The count is capped at the limit but falls back to QUIET_TRANSFERS, so painting stays off
    // until the count is reset and the counter never wraps.
    if (count >= HEARTBEAT_LIMIT) count = QUIET_TRANSFERS;
    record.heartbeat_count = count;
    return show;
}

void Frame_Compositor::paint_lines(shared_state& record, const uint8_t* source, const Transfer& transfer, bool show) {
    // Only lines wholly inside the transfer, and only lines of the display.
    const size_t lines = std::min<size_t>(Push2_Device::LINES_PER_TRANSFER, transfer.bytes / Push2_Frame::LINE_BYTES);
    const bool store = record.store_rendered != 0;
    // Nothing is done past the frame's last transfer, or when there is nothing to paint, store or
    // count.
    if (transfer.index >= uint64_t(Push2_Device::TRANSFERS_PER_FRAME) || !(show || store || transfer.logframe)) return;
    int shown[shared_state::MAX_APPS];
    int count = 0;
    for (int app = 0; app < shared_state::MAX_APPS; ++app)
        if (viewports[app].shown && viewports[app].px > 0) shown[count++] = app;
    for (size_t i = 0; i < lines && count > 0; ++i) {
        const int64_t frame_line = int64_t(transfer.index) * Push2_Device::LINES_PER_TRANSFER + int64_t(i);
        uint8_t* line = line_at(transfer.data, int64_t(i));
        // This comes before painting, so the store holds the display process's own pixels.
        if (store) store_live(record, line, frame_line);
        for (int k = 0; k < count; ++k) paint_app(shown[k], record, source, line, frame_line, show, transfer.logframe);
    }
}

// The display process's bytes before any app paints over them.
void Frame_Compositor::store_live(shared_state& record, const uint8_t* line, int64_t frame_line) {
    uint8_t* stored = line_at(record.store_buf, frame_line);
    for (const Clamped_Viewport& v : viewports)
        if (v.shown && v.px > 0) memcpy(stored + 2 * v.x, line + 2 * v.x, size_t(v.bytes()));
}

void Frame_Compositor::paint_app(int app, shared_state& record, const uint8_t* source, uint8_t* line,
                                 int64_t frame_line, bool show, bool logframe) {
    const Clamped_Viewport& v = viewports[app];
    const int row = v.source_row(frame_line);
    // A row below 0 means this line lies outside the viewport. leaves() is tested only while
    // showing, so a hidden viewport is still counted.
    if (row < 0 || (show && v.leaves())) return;
    if (logframe) {
        rows_copied += 1;
        bytes_copied += v.bytes();
    }
    // The counts are kept even when not painting.
    if (!show) return;
    const uint8_t* from = line_at(source, row) + 2 * v.xo;
    uint8_t* to = line + 2 * v.x;
    if (v.copies()) {
        Line_Painter::copy(to, from, v.px);
        // Only plain copies are mirrored into the store; chroma-keyed and faded results are not.
        if (record.store_rendered) Line_Painter::copy(line_at(record.store_buf, frame_line) + 2 * v.x, from, v.px);
    } else if (!v.plain()) {
        Line_Painter::chroma_key(to, from, v.px, v.chroma);
    } else {
        // This call does nothing when the fade is unchanged, which keeps the per-line call cheap.
        fades[app].prepare(v.fade);
        Line_Painter::fade(to, from, v.px, fades[app]);
    }
}

void Frame_Compositor::report_frame(const shared_state& record, const zem_viewport& app0, const Transfer& transfer,
                                    Step_Report& report) const {
    report.diagnostics = true;
    // This reads g_showing_zem after beat has updated it.
    report.zem = record.use_zem != 0 && g_showing_zem;
    report.g_render_buf = int(record.g_render_buf);
    report.index = int(transfer.index);
    report.app0 = app0;
    report.rows_copied = rows_copied;
    report.bytes_copied = bytes_copied;
}
