#include "Sharing_Library.h"

#include <cerrno>
#include <cstring>

#include "link/Push2_Device.h"
#include "Push2_Frame.h"

int Sharing_Library::get_version(int code) {
    if (code == HANDSHAKE) g_auth = true;
    return VERSION;
}

// Only a caller that has handed over the handshake code in this process may
// switch sharing; switching it off also ends compositing here for good.
void Sharing_Library::use_shared_buffer(int on) {
    shared_state* record = file.record();
    if (!record || !g_auth) return;
    record->use_zem = uint32_t(on);
    if (on == 0) g_closing = true;
}

// The record's flag alone would outlive a display process that died with
// the controller open, or be cleared by one that opened beside another and
// closed; the answer comes from the live holders' marks, and the flag is set
// to it for whoever reads the record directly.
int Sharing_Library::is_push2_open() {
    shared_state* record = file.record();
    if (!record) return 0;
    const uint32_t opened = controller_open() ? 1 : 0;
    if (record->push2_opened != opened) record->push2_opened = opened;
    log.line("libusb_zem_is_push2_open: %d", int(opened));
    return int(opened);
}

bool Sharing_Library::controller_open() const {
    return controllers_open > 0 || file.controller_open_elsewhere();
}

void Sharing_Library::heartbeat() {
    shared_state* record = file.record();
    if (!record) return;
    log.line("libusb_zem_heartbeat");
    record->heartbeat_count = 0;
}

void Sharing_Library::viewport(int app, int show, int x, int y, int w, int h, int xo, int yo, int fade) {
    shared_state* record = file.record();
    if (!record) return;
    if (app < Record_Value::ALL_APPS || app >= shared_state::MAX_APPS) {
        log.line("libusb_zem_viewport: Invalid app: %d", app);
        return;
    }
    for (int each = 0; each < shared_state::MAX_APPS; ++each)
        if (app == Record_Value::ALL_APPS || app == each) set_viewport(record->viewports[each], show, x, y, w, h, xo, yo, fade);
}

// Left edges are kept even (rounded toward zero) so that the byte offsets of
// a plain copy stay on the mask's 4-byte period; fade is always taken.
void Sharing_Library::set_viewport(zem_viewport& v, int show, int x, int y, int w, int h, int xo, int yo, int fade) {
    constexpr int unchanged = Record_Value::UNCHANGED;
    v.show = show != 0 ? 1 : 0;
    if (x != unchanged) v.x = x / 2 * 2;
    if (y != unchanged) v.y = y;
    if (w != unchanged) v.w = w;
    if (h != unchanged) v.h = h;
    if (xo != unchanged) v.x_offs = xo / 2 * 2;
    if (yo != unchanged) v.y_offs = yo;
    v.fade = fade;
}

// Without fetch: buf's lines go into the back render buffer from first_line
// on, or the whole back buffer is filled with the byte fill when buf is null.
// With fetch: the store buffer's lines come back into buf, and storing is
// switched on. The reserved argument is not read.
int Sharing_Library::fill_buf(uint8_t* buf, int fill, int first_line, int reserved, int line_count, int fetch) {
    shared_state* record = file.record();
    if (!record) return 0;
    if (buf && !lines_fit(first_line, line_count)) return 0;
    if (fetch) record->store_rendered = 1;
    uint8_t* target = record->render_buf[record->g_render_buf != 0 ? 0 : 1];
    if (fetch) log.line("libusb_zem_fill_buf: fetch buffer: %p", static_cast<void*>(buf));
    const size_t offset = size_t(first_line) * Push2_Frame::LINE_BYTES;
    const size_t bytes = size_t(line_count) * Push2_Frame::LINE_BYTES;
    if (!buf) {
        memset(target, fill, Push2_Frame::BLOCK_BYTES);
        log.line("libusb_zem_fill_buf: fill buffer: %d", fill);
    } else if (fetch) {
        memcpy(buf, record->store_buf + offset, bytes);
    } else {
        memcpy(target + offset, buf, bytes);
    }
    if (!fetch) record->buffer_filled = 1;
    return 1;
}

bool Sharing_Library::lines_fit(int first_line, int line_count) const {
    const bool fit = first_line >= 0 && line_count >= 0 && first_line <= Push2_Frame::HEIGHT &&
                     line_count <= Push2_Frame::HEIGHT - first_line;
    if (!fit) log.line("libusb_zem_fill_buf: Invalid lines: first line %d, count %d", first_line, line_count);
    return fit;
}

void Sharing_Library::set_store_rendered(int on) {
    if (shared_state* record = file.record()) record->store_rendered = uint32_t(on);
}

int Sharing_Library::init_shared() {
    shared_state* record = file.record();
    if (!record) return -1;
    Shared_File::initialise(*record);
    return 0;
}

void Sharing_Library::device_opened(int result, bool controller) {
    log.line("zem: open: %d, push2: %d", result, controller ? 1 : 0);
    shared_state* record = file.record();
    if (!record || !controller) return;
    if (controllers_open++ == 0 && !file.mark_controller_open()) {
        const int error = errno;
        log.line("libusb_open: Cannot mark the controller open: %s(%d)", strerror(error), error);
    }
    record->push2_opened = 1;
    log.line("libusb_open: instances: %d, push2_opened: %d", int(record->num_instances), int(record->push2_opened));
}

void Sharing_Library::device_closed(bool controller) {
    shared_state* record = file.record();
    if (!record || !controller) return;
    if (controllers_open > 0 && --controllers_open == 0) file.unmark_controller_open();
    record->push2_opened = controller_open() ? 1 : 0;
    log.line("libusb_close: instances: %d", int(record->num_instances));
}

void Sharing_Library::transfer_submitted(uint8_t* data, int length) {
    const Step_Report report = compositor.step(file.record(), g_closing, data, length);
    if (report.diagnostics) log_frame(report);
}

void Sharing_Library::log_frame(const Step_Report& report) {
    const int opened = is_push2_open();
    const zem_viewport& v = report.app0;
    log.line("libusb_submit_transfer: zem: %d, g_render_buf: %d, open: %d, index: %d, x: %d, y: %d, w: %d, h: %d, "
             "xo: %d, yo: %d, chroma: %d, fade: %d, rows_copied: %d, bytes_copied: %d, word_size: %d",
             report.zem, report.g_render_buf, opened, report.index, v.x, v.y, v.w, v.h, v.x_offs, v.y_offs,
             int(int16_t(v.chroma)), v.fade, report.rows_copied, int(report.bytes_copied), int(sizeof(uint64_t)));
}

// Only a process that shares the record with another can be waiting for an
// app: without one, whoever holds the claim is no app of ours.
bool Sharing_Library::app_may_hand_back() const {
    return file.record() && file.other_loaders() > 0;
}

void Sharing_Library::claim_waits() const {
    log.line("libusb_claim_interface: busy, waiting up to %d ms for an app to hand the controller back",
             int(CLAIM_WAIT_MS));
}

void Sharing_Library::claim_waited(int result, unsigned waited_ms) const {
    log.line("libusb_claim_interface: %d after %d ms", result, int(waited_ms));
}
