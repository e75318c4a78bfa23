/*
 * Drives the controller's display through libusb. open initialises a context, finds and opens the
 * controller by walking the device list, and claims its interface; in asynchronous mode it also
 * allocates one header transfer and TRANSFERS_PER_FRAME block transfers, which are filled once and
 * reused for every frame. run paces frames on an absolute monotonic schedule, and each frame
 * redraws block and restores header before sending. The asynchronous path shares Pending with
 * transfer_done through each transfer's user_data: submissions raise the count, completions lower
 * it and record the first failure.
 */
#include "Display_Process.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr long NS_PER_SECOND = 1000L * 1000 * 1000;
// One header transfer plus one per slice of the block; this matches the size of the transfers
// array.
constexpr int TRANSFER_COUNT = 1 + Push2_Device::TRANSFERS_PER_FRAME;
// Rounds of event handling that take back cancelled transfers: a second in all.
constexpr int END_ROUNDS = 20;
// 20 rounds of 50,000 µs each make up the one second.
constexpr long END_ROUND_US = 50 * 1000;

// Keeps tv_nsec below one second, e.g. 990,000,000 + 16,666,666 gives 1,006,666,666, which becomes
// one more second and 6,666,666 ns.
void advance(timespec& at, long ns) {
    at.tv_nsec += ns;
    while (at.tv_nsec >= NS_PER_SECOND) {
        at.tv_nsec -= NS_PER_SECOND;
        at.tv_sec += 1;
    }
}

}  // namespace

// The block is too large to keep inline, so it is allocated on the heap once and reused for every
// frame.
Display_Process::Display_Process(bool synchronous)
    : synchronous(synchronous), block(new uint8_t[Push2_Frame::BLOCK_BYTES]) {
    memcpy(header, Push2_Frame::HEADER, sizeof header);
}

// Resources are released in the reverse order of acquisition; unallocated entries of transfers are
// null, and claimed keeps a failed claim from being released.
Display_Process::~Display_Process() {
    for (libusb_transfer* transfer : transfers) libusb_free_transfer(transfer);
    if (claimed) libusb_release_interface(handle, Push2_Device::INTERFACE);
    if (handle) libusb_close(handle);
    if (context) libusb_exit(context);
}

bool Display_Process::open() {
    int result = libusb_init(&context);
    if (result != LIBUSB_SUCCESS) {
        // Cleared so that the destructor does not call libusb_exit on a context that failed to
        // initialise.
        context = nullptr;
        report("libusb_init", result);
        return false;
    }
    handle = find_controller();
    // find_controller has already reported why no handle was opened.
    if (!handle) return false;
    result = libusb_claim_interface(handle, Push2_Device::INTERFACE);
    if (result != LIBUSB_SUCCESS) {
        report("libusb_claim_interface", result);
        return false;
    }
    claimed = true;
    // Synchronous mode needs no transfer objects; if an allocation fails, the transfers allocated
    // so far are freed by the destructor.
    return synchronous || allocate_transfers();
}

libusb_device_handle* Display_Process::find_controller() {
    libusb_device** devices = nullptr;
    const ssize_t count = libusb_get_device_list(context, &devices);
    if (count < 0) {
        report("libusb_get_device_list", int(count));
        return nullptr;
    }
    libusb_device_handle* opened = nullptr;
    // Reported when no device matches; otherwise the error of the last failed libusb_open is
    // reported. The loop stops at the first device that opens.
    int result = LIBUSB_ERROR_NO_DEVICE;
    for (ssize_t i = 0; i < count && !opened; ++i) {
        libusb_device_descriptor descriptor;
        if (libusb_get_device_descriptor(devices[i], &descriptor) != LIBUSB_SUCCESS) continue;
        if (!Push2_Device::is_controller(descriptor.idVendor, descriptor.idProduct)) continue;
        result = libusb_open(devices[i], &opened);
    }
    libusb_free_device_list(devices, 1);
    if (!opened) report("open controller 2982:1967", result);
    return opened;
}

bool Display_Process::allocate_transfers() {
    for (int i = 0; i < TRANSFER_COUNT; ++i) {
        transfers[i] = libusb_alloc_transfer(0);
        if (!transfers[i]) {
            report("libusb_alloc_transfer", LIBUSB_ERROR_NO_MEM);
            return false;
        }
    }
    // All transfers share &pending, so transfer_done can count them down. Transfer i sends slice i
    // − 1 of the block, e.g. transfer 1 at offset 0 and transfer 20 at 19 × TRANSFER_BYTES.
    libusb_fill_bulk_transfer(transfers[0], handle, Push2_Device::DISPLAY_ENDPOINT, header, sizeof header,
                              transfer_done, &pending, TIMEOUT_MS);
    for (int i = 1; i < TRANSFER_COUNT; ++i)
        libusb_fill_bulk_transfer(transfers[i], handle, Push2_Device::DISPLAY_ENDPOINT,
                                  block.get() + size_t(i - 1) * Push2_Device::TRANSFER_BYTES,
                                  int(Push2_Device::TRANSFER_BYTES), transfer_done, &pending, TIMEOUT_MS);
    return true;
}

// Sleeps until an absolute deadline that advances by NS_PER_SECOND / 60 = 16,666,666 ns per frame,
// so time spent sending does not add drift. clock_nanosleep returns EINTR directly, and the wait
// is resumed unless stop is set.
bool Display_Process::run(uint64_t frames, const volatile sig_atomic_t& stop) {
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!stop && (frames == 0 || sent < frames)) {
        // A failed send returns the stop flag, so a failure that comes with a stop counts as a
        // clean end.
        if (!send_frame(stop)) return stop;
        sent += 1;
        advance(next, NS_PER_SECOND / FRAMES_PER_SECOND);
        while (!stop && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
    }
    return true;
}

// The picture is drawn anew for every frame: what goes out may have been
// changed on its way (the sharing library paints into the transfers).
bool Display_Process::send_frame(const volatile sig_atomic_t& stop) {
    picture.draw(sent, block.get());
    memcpy(header, Push2_Frame::HEADER, sizeof header);
    return synchronous ? send_sync() : send_async(stop);
}

bool Display_Process::send_sync() {
    int done = 0;
    // Each block slice goes out only while every earlier transfer has succeeded, so the first
    // error ends the frame.
    int result = libusb_bulk_transfer(handle, Push2_Device::DISPLAY_ENDPOINT, header, sizeof header, &done, TIMEOUT_MS);
    for (int i = 0; i < Push2_Device::TRANSFERS_PER_FRAME && result == LIBUSB_SUCCESS; ++i)
        result = libusb_bulk_transfer(handle, Push2_Device::DISPLAY_ENDPOINT,
                                      block.get() + size_t(i) * Push2_Device::TRANSFER_BYTES,
                                      int(Push2_Device::TRANSFER_BYTES), &done, TIMEOUT_MS);
    if (result != LIBUSB_SUCCESS) report("libusb_bulk_transfer", result);
    return result == LIBUSB_SUCCESS;
}

// All transfers of the frame are queued in order, then awaited; a failed
// submission still waits for those already queued.
bool Display_Process::send_async(const volatile sig_atomic_t& stop) {
    // The count and the first failure are reset for each frame.
    pending = Pending{};
    int result = LIBUSB_SUCCESS;
    for (int i = 0; i < TRANSFER_COUNT && result == LIBUSB_SUCCESS; ++i) {
        result = libusb_submit_transfer(transfers[i]);
        // Only accepted submissions are counted, because only they will call transfer_done.
        if (result == LIBUSB_SUCCESS) pending.outstanding += 1;
    }
    if (result != LIBUSB_SUCCESS) report("libusb_submit_transfer", result);
    // Waits until every queued transfer has completed; an interrupted wait is simply retried.
    while (pending.outstanding > 0) {
        const int handled = libusb_handle_events(context);
        if (handled == LIBUSB_SUCCESS || handled == LIBUSB_ERROR_INTERRUPTED) continue;
        // A failure that comes with a stop ends the run as the stop does (the
        // run counts it clean); either way what was queued is taken back.
        if (!stop) report("libusb_handle_events", handled);
        end_outstanding();
        return false;
    }
    if (pending.failure != LIBUSB_SUCCESS) fprintf(stderr, "Push2DisplayProcess: transfer failed: %s\n",
                                                   libusb_error_name(pending.failure));
    // A frame succeeds only if every submission was accepted and every completion finished without
    // error.
    return result == LIBUSB_SUCCESS && pending.failure == LIBUSB_SUCCESS;
}

// Transfers still queued are cancelled and their completions awaited, a
// bounded number of rounds, so that none is freed while libusb holds it.
void Display_Process::end_outstanding() {
    for (libusb_transfer* transfer : transfers)
        if (transfer) libusb_cancel_transfer(transfer);
    // If transfers are still outstanding after END_ROUNDS rounds, it stops waiting.
    for (int round = 0; round < END_ROUNDS && pending.outstanding > 0; ++round) {
        timeval wait{0, END_ROUND_US};
        libusb_handle_events_timeout_completed(context, &wait, nullptr);
    }
}

// Maps a transfer status to a libusb error code and keeps only the first: NO_DEVICE and TIMED_OUT
// map to their own codes, and any other incomplete status becomes LIBUSB_ERROR_IO.
void LIBUSB_CALL Display_Process::transfer_done(libusb_transfer* transfer) {
    Pending* pending = static_cast<Pending*>(transfer->user_data);
    pending->outstanding -= 1;
    if (transfer->status != LIBUSB_TRANSFER_COMPLETED && pending->failure == LIBUSB_SUCCESS)
        pending->failure = transfer->status == LIBUSB_TRANSFER_NO_DEVICE ? LIBUSB_ERROR_NO_DEVICE
                           : transfer->status == LIBUSB_TRANSFER_TIMED_OUT ? LIBUSB_ERROR_TIMEOUT
                                                                            : LIBUSB_ERROR_IO;
}

void Display_Process::report(const char* what, int error) const {
    fprintf(stderr, "Push2DisplayProcess: %s failed: %s\n", what, libusb_error_name(error));
}
