// One frame as the simulated controller received it: the pixel block
// unmasked, decoded to 8-bit RGB, and on request the bytes as they came.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct Sim_Frame {
    uint64_t index = 0;  // 1 for the first frame the simulated bus received
    int device = 0;      // the simulated device that received it
    std::vector<uint8_t> pixels;  // unmasked pixel block, filler included (327,680 bytes)
    std::vector<uint8_t> rgb;     // 960 x 160 pixels, 3 bytes each, top line first
    std::vector<uint8_t> raw;     // header and masked block as received; empty unless kept

    // Decodes a frame from its header and its masked pixel block into this
    // frame, reusing its buffers.
    void decode_into(uint64_t index, int device, const uint8_t* header, const uint8_t* masked_block, bool keep_raw);

    // The 16-bit pixel at (x, y) of the unmasked block.
    uint16_t pixel(int x, int y) const;
    // The decoded colour at (x, y): 5- and 6-bit fields widened by repeating their high bits.
    std::array<uint8_t, 3> colour(int x, int y) const;
    // Whether every filler byte of the unmasked block is 0.
    bool filler_clean() const;
};
