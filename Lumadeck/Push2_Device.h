// How the controller shows itself on the USB bus: the identity the link looks
// for, the one interface it claims and the bulk OUT endpoint of the display.
#pragma once

#include <cstdint>

struct Push2_Device {
    static constexpr uint16_t VENDOR_ID = 0x2982;
    static constexpr uint16_t PRODUCT_ID = 0x1967;
    // The link takes only a controller that reports its class per interface.
    static constexpr uint8_t DEVICE_CLASS = 0;
    static constexpr int INTERFACE = 0;
    static constexpr uint8_t DISPLAY_ENDPOINT = 0x01;
    static constexpr unsigned int TIMEOUT_MS = 1000;
};
