// The libusb calls this library takes the place of. Each does its own small
// part and hands on to the system libusb found next in the loader's order;
// everything else of libusb is the system library's, untouched.
#include <dlfcn.h>

// The calls defined here are part of this library's exported interface.
#pragma GCC visibility push(default)
#include <libusb.h>
#pragma GCC visibility pop

#include <cstdio>
#include <ctime>

#include "Process_Library.h"
#include "link/Push2_Device.h"

namespace {

template <typename Function>
Function next_definition(const char* name) {
    void* found = dlsym(RTLD_NEXT, name);
    if (!found) fprintf(stderr, "libusb-1.0-zem: %s not found in the system libusb: %s\n", name, dlerror());
    return reinterpret_cast<Function>(found);
}

using Open = int (*)(libusb_device*, libusb_device_handle**);
using Close = void (*)(libusb_device_handle*);
using Submit = int (*)(libusb_transfer*);
using Claim = int (*)(libusb_device_handle*, int);

bool is_controller(libusb_device* device) {
    libusb_device_descriptor descriptor;
    return device && libusb_get_device_descriptor(device, &descriptor) == 0 &&
           Push2_Device::is_controller(descriptor.idVendor, descriptor.idProduct);
}

bool is_display_transfer(const libusb_transfer& transfer) {
    if (!transfer.dev_handle) return false;
    libusb_device_descriptor descriptor;
    libusb_device* device = libusb_get_device(transfer.dev_handle);
    return device && libusb_get_device_descriptor(device, &descriptor) == 0 &&
           Frame_Compositor::is_display_transfer(transfer.type, transfer.endpoint, descriptor.idVendor,
                                                 descriptor.idProduct);
}

// The app that holds the controller lets go of it once it sees this
// process has it open; until then the claim is tried again, within a bound.
int claim_when_handed_back(Claim claim, libusb_device_handle* handle, int interface, int result) {
    Sharing_Library& library = process_library();
    if (!library.app_may_hand_back()) return result;
    library.claim_waits();
    unsigned waited = 0;
    while (result == LIBUSB_ERROR_BUSY && waited < Sharing_Library::CLAIM_WAIT_MS && library.app_may_hand_back()) {
        const timespec pause{0, long(Sharing_Library::CLAIM_RETRY_MS) * 1000 * 1000};
        nanosleep(&pause, nullptr);
        waited += Sharing_Library::CLAIM_RETRY_MS;
        result = claim(handle, interface);
    }
    library.claim_waited(result, waited);
    return result;
}

}  // namespace

extern "C" {

int libusb_open(libusb_device* device, libusb_device_handle** handle) {
    static const Open next = next_definition<Open>("libusb_open");
    if (!next) return LIBUSB_ERROR_NOT_SUPPORTED;
    const int result = next(device, handle);
    if (result == LIBUSB_SUCCESS) process_library().device_opened(result, is_controller(device));
    return result;
}

// Which device the handle belongs to is asked before libusb frees the handle.
void libusb_close(libusb_device_handle* handle) {
    static const Close next = next_definition<Close>("libusb_close");
    const bool controller = handle && is_controller(libusb_get_device(handle));
    if (next) next(handle);
    process_library().device_closed(controller);
}

int libusb_claim_interface(libusb_device_handle* handle, int interface) {
    static const Claim next = next_definition<Claim>("libusb_claim_interface");
    if (!next) return LIBUSB_ERROR_NOT_SUPPORTED;
    const int result = next(handle, interface);
    if (result != LIBUSB_ERROR_BUSY || !handle || !is_controller(libusb_get_device(handle))) return result;
    return claim_when_handed_back(next, handle, interface, result);
}

int libusb_submit_transfer(libusb_transfer* transfer) {
    static const Submit next = next_definition<Submit>("libusb_submit_transfer");
    if (!next) return LIBUSB_ERROR_NOT_SUPPORTED;
    if (transfer && is_display_transfer(*transfer))
        process_library().transfer_submitted(transfer->buffer, transfer->length);
    return next(transfer);
}

}
