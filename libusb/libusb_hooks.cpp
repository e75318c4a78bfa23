// The libusb calls this library takes the place of. Each does its own small
// part and hands on to the system libusb found next in the loader's order;
// everything else of libusb is the system library's, untouched.
#include <dlfcn.h>

// The calls defined here are part of this library's exported interface.
#pragma GCC visibility push(default)
#include <libusb.h>
#pragma GCC visibility pop

#include <cstdio>

#include "Process_Library.h"
#include "Push2_Device.h"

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

int libusb_submit_transfer(libusb_transfer* transfer) {
    static const Submit next = next_definition<Submit>("libusb_submit_transfer");
    if (!next) return LIBUSB_ERROR_NOT_SUPPORTED;
    if (transfer && is_display_transfer(*transfer))
        process_library().transfer_submitted(transfer->buffer, transfer->length);
    return next(transfer);
}

}
