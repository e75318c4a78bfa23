// The controller as it appears on USB, and how a display frame travels to it:
// the identity the link looks for, the one interface it claims, the bulk OUT
// endpoint of the display, and the pieces a frame's pixel block travels in
// (transfers of 8 lines each, as the DAW's display process sends them). The
// sending link, the simulated controller, the display-sharing library and the
// stand-in display process take these from here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Push2_Frame.h"

struct Push2_Device {
    static constexpr uint16_t VENDOR_ID = 0x2982;
    static constexpr uint16_t PRODUCT_ID = 0x1967;
    // The link takes only a controller that reports its class per interface.
    static constexpr uint8_t DEVICE_CLASS = 0;
    static constexpr int INTERFACE = 0;
    static constexpr uint8_t DISPLAY_ENDPOINT = 0x01;  // bulk OUT
    static constexpr unsigned int TIMEOUT_MS = 1000;
    // A control request on the default endpoint is answered within well
    // under a millisecond; one left unanswered this long counts as lost.
    static constexpr unsigned int STATUS_TIMEOUT_MS = 20;

    static constexpr int LINES_PER_TRANSFER = 8;
    static constexpr size_t TRANSFER_BYTES = size_t(Push2_Frame::LINE_BYTES) * LINES_PER_TRANSFER;  // 16,384
    static constexpr int TRANSFERS_PER_FRAME = Push2_Frame::HEIGHT / LINES_PER_TRANSFER;            // 20

    static constexpr bool is_controller(uint16_t vendor, uint16_t product) {
        return vendor == VENDOR_ID && product == PRODUCT_ID;
    }
};

static_assert(Push2_Device::TRANSFER_BYTES == 16384, "a display transfer carries 8 lines");
static_assert(Push2_Device::TRANSFER_BYTES * Push2_Device::TRANSFERS_PER_FRAME == Push2_Frame::BLOCK_BYTES,
              "the transfers of a frame carry exactly its pixel block");
