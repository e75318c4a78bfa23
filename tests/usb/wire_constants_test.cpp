// The numbers the controller, the display-sharing library and the DAW's
// display process agree on, written out once here against the product's
// constants. Every other test takes them from the product; the mask is
// checked by the frame tests against bytes written out there.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Push2_Device.h"
#include "Push2_Frame.h"
#include "Shared_Record.h"
#include "Zem_Handshake.h"

namespace {

struct Agreed {
    const char* name;
    long long product;
    long long written;
};

TEST(Wire_Constants, EachHasItsAgreedNumber) {
    const Agreed table[] = {
        {"frame width", Push2_Frame::WIDTH, 960},
        {"frame height", Push2_Frame::HEIGHT, 160},
        {"bytes per pixel", Push2_Frame::BYTES_PER_PIXEL, 2},
        {"line bytes", Push2_Frame::LINE_BYTES, 2048},
        {"filler bytes", Push2_Frame::FILLER_BYTES, 128},
        {"pixel block bytes", (long long)Push2_Frame::BLOCK_BYTES, 327680},
        {"header bytes", (long long)Push2_Frame::HEADER_BYTES, 16},
        {"vendor", Push2_Device::VENDOR_ID, 0x2982},
        {"product", Push2_Device::PRODUCT_ID, 0x1967},
        {"device class", Push2_Device::DEVICE_CLASS, 0},
        {"interface", Push2_Device::INTERFACE, 0},
        {"display endpoint", Push2_Device::DISPLAY_ENDPOINT, 0x01},
        {"transfer timeout ms", Push2_Device::TIMEOUT_MS, 1000},
        {"transfer bytes", (long long)Push2_Device::TRANSFER_BYTES, 16384},
        {"transfers per frame", Push2_Device::TRANSFERS_PER_FRAME, 20},
        {"handshake code", Zem_Handshake::CODE, 614207},
        {"library version", Zem_Handshake::VERSION, 130},
        {"apps", shared_state::MAX_APPS, 8},
        {"no chroma", Record_Value::NO_CHROMA, 0xFFFF},
        {"no fade", Record_Value::NO_FADE, -1},
        {"full fade", Record_Value::FADE_FULL, 63},
        {"unchanged viewport value", Record_Value::UNCHANGED, -1},
        {"every app", Record_Value::ALL_APPS, -1},
    };
    for (const Agreed& a : table) EXPECT_EQ(a.product, a.written) << a.name;
}

TEST(Wire_Constants, FrameHeaderBytes) {
    const std::vector<uint8_t> written{0xFF, 0xCC, 0xAA, 0x88, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(Push2_Frame::HEADER, Push2_Frame::HEADER + Push2_Frame::HEADER_BYTES), written);
}

}  // namespace
