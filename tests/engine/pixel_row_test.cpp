// Rows of alpha, red, green, blue pixels into display pixels, at every
// length from none to past the widest vector step, so that each step width
// and the pixels left over after it are met: every pixel as the display
// wants it, and nothing written past the row.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Pixel_Row.h"

namespace {

struct Colour {
    uint8_t a, r, g, b;
    uint16_t expected;  // red in bits 0-4, green 5-10, blue 11-15
};
const Colour COLOURS[] = {
    {0x55, 0xFF, 0x00, 0x00, 0x001F}, {0x00, 0x00, 0xFF, 0x00, 0x07E0}, {0xFF, 0x00, 0x00, 0xFF, 0xF800},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFFFF}, {0x12, 0x80, 0x40, 0x20, 0x2210}, {0xFF, 0x07, 0x03, 0x07, 0x0000},
    {0x00, 0x08, 0x04, 0x08, 0x0821}, {0xAA, 0xF0, 0x0C, 0xC3, 0xC07E},
};
constexpr size_t COLOUR_COUNT = sizeof COLOURS / sizeof COLOURS[0];
constexpr int LONGEST = 70;  // several of the widest steps, and every remainder after them
constexpr uint8_t GUARD = 0xAB;

TEST(Pixel_Row, EveryLengthConvertsEachPixelAndStopsAtTheRowEnd) {
    for (int n = 0; n <= LONGEST; ++n) {
        std::vector<uint8_t> argb(size_t(n) * 4);
        for (int i = 0; i < n; ++i) {
            const Colour& c = COLOURS[size_t(i + n) % COLOUR_COUNT];
            argb[size_t(i) * 4 + 0] = c.a, argb[size_t(i) * 4 + 1] = c.r;
            argb[size_t(i) * 4 + 2] = c.g, argb[size_t(i) * 4 + 3] = c.b;
        }
        std::vector<uint8_t> out(size_t(n) * 2 + 8, GUARD);
        Pixel_Row::from_argb(argb.data(), out.data(), n);
        for (int i = 0; i < n; ++i) {
            const uint16_t got = uint16_t(out[size_t(i) * 2] | out[size_t(i) * 2 + 1] << 8);
            ASSERT_EQ(got, COLOURS[size_t(i + n) % COLOUR_COUNT].expected) << "length " << n << ", pixel " << i;
        }
        for (size_t k = size_t(n) * 2; k < out.size(); ++k) ASSERT_EQ(out[k], GUARD) << "length " << n;
    }
}

}  // namespace
