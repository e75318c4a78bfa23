/*
 * Pairs each successful libusb_init with exactly one libusb_exit; is_held keeps repeated holds or
 * let-gos from counting twice.
 */
#include "link/Usb_Context.h"

#include <libusb.h>

#include "IMAX_Lumadeck_Output.h"

Usb_Context::~Usb_Context() {
    let_go();
}

bool Usb_Context::hold(IMAX_Lumadeck_Output& errors, const char* caller) {
    if (is_held) return true;
    const int rc = libusb_init(nullptr);
    // A failed init leaves is_held false, so let_go ends nothing.
    if (rc != 0) {
        errors.err("%sCannot initialise USB: %d: %s", caller, rc, libusb_error_name(rc));
        return false;
    }
    is_held = true;
    return true;
}

void Usb_Context::let_go() {
    if (!is_held) return;
    is_held = false;
    libusb_exit(nullptr);
}
