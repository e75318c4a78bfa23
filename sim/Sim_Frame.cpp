/*
 * Fills a Sim_Frame from one received frame. It unmasks the pixel block into pixels, expands each
 * 16-bit pixel into three bytes of rgb, and optionally keeps the bytes as they came. The accessors
 * then read single pixels, single colours, and the filler at the end of each line.
 */
#include "Sim_Frame.h"

#include "Push2_Frame.h"

namespace {

// Widens a 5-bit field to 8 bits by repeating its top bits: 31 becomes 248 | 7 = 255, and 16
// becomes 128 | 4 = 132.
inline uint8_t widen5(unsigned v) { return uint8_t((v << 3) | (v >> 2)); }
// The 6-bit form: 63 becomes 252 | 3 = 255.
inline uint8_t widen6(unsigned v) { return uint8_t((v << 2) | (v >> 4)); }

}  // namespace

void Sim_Frame::decode_into(uint64_t frame_index, int from, const uint8_t* header, const uint8_t* masked_block,
                            bool keep_raw) {
    index = frame_index;
    device = from;
    pixels.resize(Push2_Frame::BLOCK_BYTES);
    Push2_Frame::mask(masked_block, pixels.data());
    rgb.resize(size_t(Push2_Frame::WIDTH) * Push2_Frame::HEIGHT * 3);
    // Every frame passes here on the writer thread: pointers along each
    // line, no call per pixel.
    uint8_t* out = rgb.data();
    for (int y = 0; y < Push2_Frame::HEIGHT; ++y) {
        // offset(0, y) steps over whole lines, filler included, while out advances with no gaps.
        const uint8_t* in = pixels.data() + Push2_Frame::offset(0, y);
        for (int x = 0; x < Push2_Frame::WIDTH; ++x, in += 2, out += 3) {
            // Pixels are little-endian. Bits 0–4 go to the first rgb byte, bits 5–10 to the
            // second, and bits 11–15 to the third.
            const unsigned p = unsigned(in[0]) | unsigned(in[1]) << 8;
            out[0] = widen5(p & 0x1F);
            out[1] = widen6((p >> 5) & 0x3F);
            out[2] = widen5(p >> 11);
        }
    }
    // raw is cleared on every call, so a frame decoded without keep_raw keeps nothing from an
    // earlier use.
    raw.clear();
    if (keep_raw) {
        raw.assign(header, header + Push2_Frame::HEADER_BYTES);
        raw.insert(raw.end(), masked_block, masked_block + Push2_Frame::BLOCK_BYTES);
    }
}

uint16_t Sim_Frame::pixel(int x, int y) const {
    const size_t at = Push2_Frame::offset(x, y);
    return uint16_t(pixels[at] | (pixels[at + 1] << 8));
}

std::array<uint8_t, 3> Sim_Frame::colour(int x, int y) const {
    const size_t at = (size_t(y) * Push2_Frame::WIDTH + size_t(x)) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

bool Sim_Frame::filler_clean() const {
    for (int y = 0; y < Push2_Frame::HEIGHT; ++y) {
        // The filler follows the pixel bytes of each line.
        const size_t start = size_t(y) * Push2_Frame::LINE_BYTES + Push2_Frame::PIXEL_BYTES;
        for (size_t i = start; i < start + Push2_Frame::FILLER_BYTES; ++i)
            if (pixels[i] != 0) return false;
    }
    return true;
}
