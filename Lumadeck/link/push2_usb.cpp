#include "link/push2_usb.h"

#include <chrono>
#include <cstring>
#include <memory>

#include "IMAX_Lumadeck_Output.h"
#include "link/IPush2_Master.h"
#include "Push2_Device.h"
#include "Silent_Output.h"
#include "Shared_Record.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int HEADER_SLOT = 0;
constexpr int DATA_SLOT = 1;
// Viewport arguments: every app, a value left as it is, and the fade that
// leaves the display process's picture alone.
constexpr int ALL_APPS = Record_Value::ALL_APPS;
constexpr int KEEP = Record_Value::UNCHANGED;
constexpr int FADE_FULL = Record_Value::FADE_FULL;
// The one app whose viewport the link opens and the dump shows.
constexpr int FIRST_APP = 0;
// libusb_zem_fill_buf: hand a frame over, or fetch the stored one.
constexpr int FILL = 0;
constexpr int FETCH = 1;

// How long the link handles events waiting for its own transfers: libusb
// ends each of them at its timeout, so twice that is only a last guard.
constexpr auto SETTLE_BOUND = std::chrono::milliseconds(2 * Push2_Device::TIMEOUT_MS);
// One round of event handling; the loop around it checks the bound.
constexpr long EVENT_ROUND_US = 10000;
// Rounds of event handling that take only what a gone device has given back
// already; each returns at once.
constexpr int REAP_ROUNDS = 4;
// GET_STATUS of the device: two bytes from device to host.
constexpr uint8_t STATUS_REQUEST_TYPE = LIBUSB_ENDPOINT_IN | LIBUSB_REQUEST_TYPE_STANDARD | LIBUSB_RECIPIENT_DEVICE;
constexpr uint16_t STATUS_BYTES = 2;
constexpr auto HOLDER_CHECK_INTERVAL = std::chrono::seconds(1);

struct Device_List_Free {
    void operator()(libusb_device** list) const { libusb_free_device_list(list, 1); }
};
using Device_List = std::unique_ptr<libusb_device*[], Device_List_Free>;

int elapsed_ms(Clock::time_point start) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

}  // namespace

void LIBUSB_CALL async_callback(libusb_transfer* transfer) {
    if (auto* link = static_cast<Push2_USB*>(transfer->user_data)) link->transfer_done(transfer);
    libusb_free_transfer(transfer);
}

Push2_USB::Push2_USB(IMAX_Lumadeck_Output* output) : output(output) {}

Push2_USB::~Push2_USB() {
    // The system keeps its link for the whole process; tests and tools that
    // end one still owe libusb the release of the device, and the display
    // process the end of sharing.
    if (handle || shared_open) close();
}

bool Push2_USB::open(bool check_only) {
    std::lock_guard<std::mutex> lock(mutex);
    closing.exchange(false);
    if (!check_only) {
        // What the link holds may be gone by now: a controller pulled and
        // plugged back while nothing was sent, a display process that died.
        if (handle && !reaches_device()) lose_device();
        follow_holder();
        // A second open would claim a second handle and lose the first, or
        // take the device beside the shared display.
        if (handle || shared_open) return true;
    }
    if (check_only) {
        // The probe needs libusb only while it runs.
        Usb_Context probe_usb;
        return probe_usb.hold(log()) && check_custom_libusb();
    }
    if (!usb.hold(log())) return false;
    const bool use = custom && live_master();
    log().debug("open: custom: %d, use: %d", custom.load(), use);
    if (use) {
        log().debug("open: is_open: %d, shared_open: %d", zem.is_push2_open(), shared_open);
        if (start_sharing(true)) {
            open_wanted = true;
            return true;
        }
    }
    const bool taken = open_direct(log());
    // The display process may have taken the controller during the walk.
    const bool shared = use && !taken && start_sharing(false);
    // A failed open leaves libusb as it found it.
    if (!taken && !shared) usb.let_go();
    open_wanted = open_wanted || taken || shared;
    return taken || shared;
}

bool Push2_USB::start_sharing(bool fade) {
    if (!zem.is_push2_open() || shared_open) return false;
    restore_viewports(fade);
    zem.use_shared_buffer(1);
    shared_open = true;
    return true;
}

// The app's picture where the app last put it. An app that set no viewport
// of its own sees the display process's picture first, until its own fades in.
void Push2_USB::restore_viewports(bool fade) {
    if (fade && !viewports.knows(FIRST_APP)) viewport_fade(FIRST_APP, FADE_FULL);
    viewports.write_back([this](int app, const Viewport_Memory::Viewport& v) {
        zem.viewport(app, v.show, v.x, v.y, v.w, v.h, v.xo, v.yo, v.fade);
    });
}

// Sharing ends; the link's hold on libusb goes with it, unless it holds a
// handle too.
void Push2_USB::stop_sharing() {
    zem.use_shared_buffer(0);
    shared_open = false;
    if (!handle) usb.let_go();
}

// Under the DAW the display process that holds the controller may die, or
// come back, while an app has the display; the link follows it.
void Push2_USB::follow_holder() {
    if (!custom || !live_master()) return;
    if (shared_open && !zem.is_push2_open()) take_from_gone_holder();
    else if (handle && zem.is_push2_open()) hand_back_to_holder();
}

// Frames handed to the library would go into a record nobody reads: the link
// takes the controller itself, as an app that opens now would.
void Push2_USB::take_from_gone_holder() {
    log().info("Display process gone - opening Push2 directly");
    // libusb starts afresh, as for an open, so that its walk of the bus is new.
    stop_sharing();
    if (!usb.hold(log())) return;
    if (!open_direct(log())) usb.let_go();
}

// A display process that opens the controller again waits for the claim the
// link holds: the link lets go of the device and shares, as an open does.
void Push2_USB::hand_back_to_holder() {
    log().info("Display process back - sharing the display");
    // Sharing keeps the hold on libusb that the handle had.
    close_handle(false);
    if (start_sharing(true)) return;
    // It went again meanwhile: the controller is the link's again.
    if (!open_direct(log())) usb.let_go();
}

bool Push2_USB::lost_way() const {
    return open_wanted && !handle && !shared_open;
}

// The display process that held the controller went and the controller with
// it, or a new display process claimed it before the link could: the app
// still wants the display. Each heartbeat looks again, quietly: the loss
// has been reported, and a line every few seconds would say nothing new.
void Push2_USB::find_way_back() {
    if (!usb.hold(Silent_Output::instance())) return;
    if (start_sharing(true)) {
        log().info("Display process back - sharing the display");
        return;
    }
    if (open_direct(Silent_Output::instance())) {
        log().info("Push2 back - opened directly");
        return;
    }
    usb.let_go();
}

// A handle whose device was pulled answers "no device" to every request,
// even once the controller is back (as a new device); the device's status
// is the cheapest request that tells.
bool Push2_USB::reaches_device() {
    if (device_gone.load()) return false;
    uint8_t status[STATUS_BYTES];
    const int rc = libusb_control_transfer(handle, STATUS_REQUEST_TYPE, LIBUSB_REQUEST_GET_STATUS, 0, 0, status,
                                           STATUS_BYTES, Push2_Device::STATUS_TIMEOUT_MS);
    return rc != LIBUSB_ERROR_NO_DEVICE && !device_gone.load();
}

// The holder is asked at most this often from refreshes, which may come at
// the display's frame rate; heartbeats and opens always ask.
bool Push2_USB::holder_check_due() {
    const auto now = Clock::now();
    if (now < next_holder_check) return false;
    next_holder_check = now + HOLDER_CHECK_INTERVAL;
    return true;
}

// Failures go to `errors`: the link's output, or nowhere for an attempt
// whose failure has been reported already.
bool Push2_USB::open_direct(IMAX_Lumadeck_Output& errors) {
    libusb_device** raw_list = nullptr;
    const ssize_t count = libusb_get_device_list(nullptr, &raw_list);
    if (count < 0) {
        errors.err("Could not get USB device list");
        return false;
    }
    const Device_List list(raw_list);
    bool tried = false;
    for (ssize_t i = 0; i < count && !handle; ++i) tried = take_device(list[i], errors) || tried;
    // A controller that was found and refused has said why already.
    if (!handle && !tried) errors.err("Cannot find Push2");
    return handle != nullptr;
}

bool Push2_USB::take_device(libusb_device* device, IMAX_Lumadeck_Output& errors) {
    libusb_device_descriptor desc;
    int rc = libusb_get_device_descriptor(device, &desc);
    if (rc != 0) {
        errors.err("Cannot fetch USB descriptor - %d: %s", rc, libusb_error_name(rc));
        return false;
    }
    if (!Push2_Device::is_controller(desc.idVendor, desc.idProduct)) return false;
    if (desc.bDeviceClass != Push2_Device::DEVICE_CLASS) return false;
    libusb_device_handle* opened = nullptr;
    rc = libusb_open(device, &opened);
    if (rc != 0) {
        errors.err("Cannot open Push2 - %d: %s", rc, libusb_error_name(rc));
        return true;
    }
    rc = libusb_claim_interface(opened, Push2_Device::INTERFACE);
    if (rc != 0) {
        errors.err("Cannot claim interface on Push2 - it may be in use by another application - %d: %s", rc,
                   libusb_error_name(rc));
        libusb_close(opened);
        return true;
    }
    handle = opened;
    // Failures of an earlier handle are no part of this one's runs.
    error_count = 0;
    return true;
}

bool Push2_USB::close() {
    std::lock_guard<std::mutex> lock(mutex);
    // A display opened again starts as a new one.
    open_wanted = false;
    viewports.forget();
    // Sharing ends whatever the master is now and whether or not the display
    // process still holds the controller: the record must not go on asking
    // for frames that no longer come.
    if (shared_open) {
        stop_sharing();
        if (!handle) return true;
    }
    if (!handle) return false;
    // The number names the device being released: its address on its bus.
    log().debug("Releasing display: %d", libusb_get_device_address(libusb_get_device(handle)));
    closing.exchange(true);
    release_handle(false);
    log().debug("Closed");
    return true;
}

// The controller went away (unplugged, switched off): its handle is of no
// more use. The link lets go of it and counts as closed, so that the next
// open walks the bus again and takes the controller when it is back.
void Push2_USB::lose_device() {
    log().err("Lost Push2 - it may have been unplugged - %d: %s", LIBUSB_ERROR_NO_DEVICE,
              libusb_error_name(LIBUSB_ERROR_NO_DEVICE));
    release_handle(true);
}

// Ends the transfers in flight, then the handle and the link's hold on
// libusb. `lost`: the loss of the device has been reported, and its
// interface is not released.
void Push2_USB::release_handle(bool lost) {
    close_handle(lost);
    usb.let_go();
}

// Ends the transfers in flight and the handle; libusb stays as it is.
void Push2_USB::close_handle(bool lost) {
    // A device that is gone completes nothing more: nothing is waited for.
    const bool gone = cancel_transfers() || lost || device_gone.load();
    if (!gone && !settle_transfers() && !device_gone.load())
        log().err("close: transfers still in flight after %d ms", int(SETTLE_BOUND.count()));
    take_given_back();
    if (!lost) {
        const int rc = libusb_release_interface(handle, Push2_Device::INTERFACE);
        if (rc != 0) log().err("Error releasing Push2 display: %d: %s", rc, libusb_error_name(rc));
    }
    libusb_close(handle);
    handle = nullptr;
    free_stranded_transfers();
    device_gone = false;
}

void Push2_USB::take_given_back() {
    for (int round = 0; round < REAP_ROUNDS && transfers_in_flight(); ++round) {
        timeval none{0, 0};
        libusb_handle_events_timeout_completed(nullptr, &none, nullptr);
    }
}

// libusb_close takes the handle's transfers that never completed off its
// books: no callback comes for them any more, and they are the link's to free.
void Push2_USB::free_stranded_transfers() {
    for (auto& slot : in_flight)
        if (libusb_transfer* transfer = slot.exchange(nullptr)) libusb_free_transfer(transfer);
}

void Push2_USB::refresh_display(const uint8_t* buf) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!handle && !custom) return;
    const auto start = Clock::now();
    if (closing.load()) {
        log().info("refresh_display: Closing");
        return;
    }
    if (custom && live_master() && (shared_open || handle) && holder_check_due()) follow_holder();
    const bool shared = shared_mode();
    if (!shared && !handle) return;
    const bool async = async_mode() != 0;
    int result = 0;
    bool header_sent = shared;
    if (!shared) {
        // send_buf may still belong to the last frame's data transfer.
        const bool settled = settle_transfers();
        if (device_gone.load()) {
            lose_device();
            return;
        }
        if (!settled) {
            report_failure(LIBUSB_ERROR_BUSY);
            return;
        }
        header_sent = send(Push2_Frame::HEADER, int(Push2_Frame::HEADER_BYTES), HEADER_SLOT, async, result);
    }
    const uint8_t* source = buf ? buf : blocks->banner;
    if (log_render()) {
        if (buf) log().trace("usb: show screen: %p", static_cast<const void*>(buf));
        else log().trace("usb: show banner");
    }
    uint8_t* const send_buf = blocks->send;
    Push2_Frame::mask(source, send_buf);
    bool sent = false;
    if (shared) {
        zem.fill_buf(send_buf, FILL);
        sent = true;
    } else if (header_sent) {
        sent = send(send_buf, int(Push2_Frame::BLOCK_BYTES), DATA_SLOT, async, result);
    }
    if (!sent) {
        if (result == LIBUSB_ERROR_NO_DEVICE) lose_device();
        else report_failure(result);
        return;
    }
    // An asynchronous frame has gone through only when its data transfer completes.
    if (shared || !async) error_count = 0;
    if (log_render()) log().trace("USB send: %dms", elapsed_ms(start));
}

bool Push2_USB::send(const uint8_t* data, int length, int slot, bool async, int& result) {
    if (async) return submit(data, length, slot, result);
    int transferred = 0;
    // libusb takes a mutable buffer for both directions; an OUT transfer only reads it.
    result = libusb_bulk_transfer(handle, Push2_Device::DISPLAY_ENDPOINT, const_cast<uint8_t*>(data), length,
                                  &transferred, Push2_Device::TIMEOUT_MS);
    return result == 0 && transferred == length;
}

bool Push2_USB::submit(const uint8_t* data, int length, int slot, int& result) {
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    if (!transfer) {
        result = LIBUSB_ERROR_NO_MEM;
        return false;
    }
    libusb_fill_bulk_transfer(transfer, handle, Push2_Device::DISPLAY_ENDPOINT, const_cast<uint8_t*>(data), length,
                              async_callback, this, Push2_Device::TIMEOUT_MS);
    in_flight[slot].store(transfer);
    result = libusb_submit_transfer(transfer);
    if (result != 0) {
        in_flight[slot].store(nullptr);
        libusb_free_transfer(transfer);
        return false;
    }
    return true;
}

bool Push2_USB::transfers_in_flight() const {
    for (const auto& slot : in_flight)
        if (slot.load()) return true;
    return false;
}

// Waits for the link's transfers; a device found gone ends the wait, as
// there is nothing more to wait for.
bool Push2_USB::settle_transfers() {
    const auto deadline = Clock::now() + SETTLE_BOUND;
    while (transfers_in_flight() && !device_gone.load()) {
        if (Clock::now() >= deadline) return false;
        timeval round{0, EVENT_ROUND_US};
        libusb_handle_events_timeout_completed(nullptr, &round, nullptr);
    }
    return !transfers_in_flight();
}

// True when libusb finds the device gone.
bool Push2_USB::cancel_transfers() {
    bool gone = false;
    // A transfer that completed meanwhile answers "not found"; its callback still comes.
    for (auto& slot : in_flight)
        if (libusb_transfer* transfer = slot.load())
            gone = libusb_cancel_transfer(transfer) == LIBUSB_ERROR_NO_DEVICE || gone;
    return gone;
}

void Push2_USB::transfer_done(libusb_transfer* transfer) {
    bool data = false;
    for (int slot = 0; slot < FRAME_TRANSFERS; ++slot) {
        libusb_transfer* expected = transfer;
        if (in_flight[slot].compare_exchange_strong(expected, nullptr)) data = slot == DATA_SLOT;
    }
    switch (transfer->status) {
    case LIBUSB_TRANSFER_CANCELLED:  // the link's own doing at close
        return;
    case LIBUSB_TRANSFER_NO_DEVICE:  // reported once, as the loss, by the link's next call
        device_gone = true;
        return;
    default:
        break;
    }
    const int status = int(transfer->status);
    const bool whole = transfer->status == LIBUSB_TRANSFER_COMPLETED && transfer->actual_length == transfer->length;
    if (!whole) {
        // libusb names transfer states as it names errors.
        if (count_failure()) log().err("async_callback: Error code: %d: %s", status, libusb_error_name(status));
    } else if (data) {
        error_count = 0;
    }
}

// A run of failures is logged at its first and then at every
// error_interval-th; a frame that goes through ends the run.
bool Push2_USB::count_failure() {
    const bool report = error_count == 0;
    if (++error_count >= error_interval) error_count = 0;
    return report;
}

void Push2_USB::report_failure(int result) {
    if (count_failure()) log().err("Cannot send data to Push2: %d: %s", result, libusb_error_name(result));
}

void Push2_USB::set_master(IPush2_Master* new_master, IMAX_Lumadeck_Output* new_output) {
    master.store(new_master);
    output.store(new_output);
}

void Push2_USB::forget_master(const IPush2_Master* gone, const IMAX_Lumadeck_Output* gone_output) {
    IPush2_Master* held_master = const_cast<IPush2_Master*>(gone);
    if (gone) master.compare_exchange_strong(held_master, nullptr);
    IMAX_Lumadeck_Output* held_output = const_cast<IMAX_Lumadeck_Output*>(gone_output);
    if (gone_output) output.compare_exchange_strong(held_output, nullptr);
}

bool Push2_USB::list_devices(bool) {
    Usb_Context listing_usb;
    if (!listing_usb.hold(log(), "list_devices: ")) return false;
    libusb_device** raw_list = nullptr;
    const ssize_t count = libusb_get_device_list(nullptr, &raw_list);
    if (count < 0) {
        log().err("list_devices: Could not get USB device list: %d: %s", int(count), libusb_error_name(int(count)));
        return false;
    }
    // The list goes before libusb does.
    const Device_List list(raw_list);
    log().debug("Num devices: %d", int(count));
    bool listed = false;
    for (ssize_t i = 0; i < count; ++i) listed = list_device(list[i]) || listed;
    return listed;
}

bool Push2_USB::list_device(libusb_device* device) {
    libusb_device_descriptor desc{};
    libusb_get_device_descriptor(device, &desc);
    const bool push2 = Push2_Device::is_controller(desc.idVendor, desc.idProduct);
    log().debug("%sDevice: %d-%d-%d", push2 ? "*" : "", desc.idProduct, desc.idVendor, desc.bDeviceClass);
    if (!push2) return false;
    libusb_device_handle* opened = nullptr;
    const int rc = libusb_open(device, &opened);
    if (rc != 0) {
        log().err("list_devices: Cannot open Push2: %d: %s", rc, libusb_error_name(rc));
    } else {
        log().debug("list_devices: Opened ok");
        libusb_close(opened);
    }
    return true;
}

void Push2_USB::dump() {
    bool is_open = false;
    bool shared = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        is_open = handle != nullptr || shared_open;
        shared = shared_open;
    }
    log().info("usb_is_open: %d, shared_open: %d", is_open, shared);
    if (is_custom()) dump_sharing();
}

bool Push2_USB::is_custom() {
    if (check_pending.load()) {
        std::call_once(probe_once, [this] {
            custom = open(true);
            check_pending = false;
        });
    }
    return custom.load();
}

bool Push2_USB::is_open() {
    std::lock_guard<std::mutex> lock(mutex);
    return handle != nullptr || shared_open;
}

bool Push2_USB::wants_display() {
    std::lock_guard<std::mutex> lock(mutex);
    return open_wanted;
}

void Push2_USB::set_use_zem(bool on) {
    if (is_custom()) zem.use_shared_buffer(on ? 1 : 0);
}

void Push2_USB::send_heartbeat() {
    // An open display alone does not mean there is a library to call.
    if (!is_custom()) return;
    bool open_now = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!closing.load()) follow_holder();
        if (custom && live_master() && lost_way()) find_way_back();
        open_now = handle != nullptr || shared_open;
    }
    if (open_now) zem.heartbeat();
}

void Push2_USB::get_zem_display_buf(uint8_t* buf) {
    if (!buf) return;
    if (custom) zem.fill_buf(buf, FETCH);
    // The library keeps frames masked, as they went out.
    Push2_Frame::mask(buf, buf);
}

void Push2_USB::set_m4l_viewport(int app, bool show, int x, int y, int w, int h, int xo, int yo, int fade) {
    if (is_custom()) app_viewport(app, show ? 1 : 0, x, y, w, h, xo, yo, fade);
}

void Push2_USB::close_m4l_viewport(int app) {
    if (is_custom()) app_viewport(app, 0, KEEP, KEEP, KEEP, KEEP, KEEP, KEEP, KEEP);
}

void Push2_USB::full_m4l_viewport(int app) {
    if (!is_custom()) return;
    // One app shown over the whole display: every other viewport hidden first.
    if (app != ALL_APPS) app_viewport(ALL_APPS, 0, KEEP, KEEP, KEEP, KEEP, KEEP, KEEP, KEEP);
    app_viewport(app, 1, 0, 0, Push2_Frame::WIDTH, Push2_Frame::HEIGHT, 0, 0, KEEP);
}

void Push2_USB::set_m4l_viewport_fade(int app, int fade) {
    if (is_custom()) app_viewport(app, 1, KEEP, KEEP, KEEP, KEEP, KEEP, KEEP, fade);
}

// What the app asks of its viewport is also kept, for sharing that starts again.
void Push2_USB::app_viewport(int app, int show, int x, int y, int w, int h, int xo, int yo, int fade) {
    viewports.note(app, show, x, y, w, h, xo, yo, fade);
    zem.viewport(app, show, x, y, w, h, xo, yo, fade);
}

// Without the probe: open calls it under the mutex, where a probe of its
// own could never take the mutex.
void Push2_USB::viewport_fade(int app, int fade) {
    zem.viewport(app, 1, KEEP, KEEP, KEEP, KEEP, KEEP, KEEP, fade);
}

bool Push2_USB::check_custom_libusb() {
    const bool accepted = zem.bind(log());
    version = zem.version();
    return accepted;
}

// Frames go to the library only while the display is shared: a link that
// opened the device itself keeps sending to it.
bool Push2_USB::shared_mode() const {
    return custom && shared_open && live_master();
}

void Push2_USB::dump_sharing() {
    log().info("custom: %d, version: %d.%d.%d", custom.load(), version / 100, (version % 100) / 10, version % 10);
    const uint8_t* record = zem.state();
    if (!record) {
        log().info("libusb_zem_get_state: no shared record");
        return;
    }
    const auto field = [record](size_t offset) {
        int32_t value;
        std::memcpy(&value, record + offset, sizeof value);
        return int(value);
    };
    int16_t chroma;
    std::memcpy(&chroma, record + Record_Offset::chroma, sizeof chroma);
    namespace at = Record_Offset;
    log().info("open: %d, num_instances: %d, use_zem: %d, fade: %d, chroma: %d, store_rendered: %d, viewport: x: %d, "
               "y: %d, w: %d, h: %d, x_offs: %d, y_offs: %d, count: %d",
               field(at::push2_opened), field(at::num_instances), field(at::use_zem), field(at::fade), int(chroma),
               field(at::store_rendered), field(at::x), field(at::y), field(at::w), field(at::h), field(at::x_offs),
               field(at::y_offs), field(at::heartbeat_count));
}

bool Push2_USB::live_master() const {
    const IPush2_Master* current = master.load();
    return current && current->get_live_master();
}

long Push2_USB::async_mode() const {
    const IPush2_Master* current = master.load();
    return current ? current->get_async() : 0;
}

long Push2_USB::log_render() const {
    const IPush2_Master* current = master.load();
    return current ? current->get_log_render() : 0;
}

IMAX_Lumadeck_Output& Push2_USB::log() const {
    IMAX_Lumadeck_Output* current = output.load();
    return current ? *current : Silent_Output::instance();
}
