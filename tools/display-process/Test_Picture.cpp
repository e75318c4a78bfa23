/*
 * Builds the test picture's rows once, already XOR-masked, and copies them into each frame. One
 * buffer holds a full line (gradient pixels plus filler bytes), and the other holds the white bar.
 * draw copies the line into every row of the block, then overlays the bar at the frame's position,
 * clipped at the right edge. The mask repeats every 4 bytes and each pixel takes 2, so a strip
 * masked from pixel 0 lines up with the mask at any even pixel.
 */
#include "Test_Picture.h"

#include <cstring>

namespace {

// Stores the low byte first; each byte is masked with the mask byte at its position modulo 4.
void put_masked(uint8_t* line, int byte, uint16_t pixel) {
    line[byte] = uint8_t(pixel) ^ Push2_Frame::XOR_MASK[byte % 4];
    line[byte + 1] = uint8_t(pixel >> 8) ^ Push2_Frame::XOR_MASK[(byte + 1) % 4];
}

}  // namespace

Test_Picture::Test_Picture() {
    // Filler bytes are 0 before masking, so they hold the mask itself; pixels then overwrite the
    // start of the line.
    for (int byte = 0; byte < Push2_Frame::LINE_BYTES; ++byte) masked_line[byte] = Push2_Frame::XOR_MASK[byte % 4];
    for (int x = 0; x < Push2_Frame::WIDTH; ++x) put_masked(masked_line, x * Push2_Frame::BYTES_PER_PIXEL, gradient(x));
    // Masked as if it began at pixel 0: right wherever it lands on an even pixel.
    for (int p = 0; p < BAR_WIDTH; ++p) put_masked(masked_bar, p * Push2_Frame::BYTES_PER_PIXEL, WHITE);
}

uint16_t Test_Picture::gradient(int x) {
    // Red goes in bits 0–4 and blue in bits 11–15, e.g. x = 0 gives 0xF800 and x = 959 gives red
    // 959 × 32 / 960 = 31, so 0x001F.
    const int red = x * 32 / Push2_Frame::WIDTH;  // 0 to 31
    const int blue = 31 - red;
    return uint16_t(red | blue << 11);
}

int Test_Picture::bar_left(uint64_t frame) {
    // e.g. frame 240 with a step of 4 is at 960 mod 960 = 0, back at the left edge.
    return int(frame * BAR_STEP % Push2_Frame::WIDTH);
}

void Test_Picture::draw(uint64_t frame, uint8_t* block) const {
    static_assert(BAR_STEP % 2 == 0 && Push2_Frame::WIDTH % 2 == 0, "the bar starts at an even pixel");
    const int left = bar_left(frame);
    // Near the right edge the bar is cut, e.g. left 952 leaves 960 − 952 = 8 pixels.
    const int width = left + BAR_WIDTH <= Push2_Frame::WIDTH ? BAR_WIDTH : Push2_Frame::WIDTH - left;
    for (int y = 0; y < Push2_Frame::HEIGHT; ++y) {
        uint8_t* line = block + Push2_Frame::offset(0, y);
        memcpy(line, masked_line, sizeof masked_line);
        memcpy(line + left * Push2_Frame::BYTES_PER_PIXEL, masked_bar, size_t(width) * Push2_Frame::BYTES_PER_PIXEL);
    }
}
