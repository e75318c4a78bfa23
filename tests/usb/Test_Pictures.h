// Pixel blocks that tests send and compare: filler bytes 0, as the system
// builds them.
#pragma once

#include <cstdint>
#include <vector>

#include "Push2_Frame.h"

namespace test_pictures {

inline void set_pixel(std::vector<uint8_t>& block, int x, int y, uint16_t value) {
    const size_t at = Push2_Frame::offset(x, y);
    block[at] = uint8_t(value & 0xFF);
    block[at + 1] = uint8_t(value >> 8);
}

// Every pixel different from its neighbours, and different for each seed.
inline std::vector<uint8_t> picture(unsigned seed) {
    std::vector<uint8_t> block(Push2_Frame::BLOCK_BYTES, 0);
    for (int y = 0; y < Push2_Frame::HEIGHT; ++y)
        for (int x = 0; x < Push2_Frame::WIDTH; ++x)
            set_pixel(block, x, y, uint16_t(x * 37u + y * 1031u + seed * 7919u));
    return block;
}

inline std::vector<uint8_t> black() { return std::vector<uint8_t>(Push2_Frame::BLOCK_BYTES, 0); }

}  // namespace test_pictures
