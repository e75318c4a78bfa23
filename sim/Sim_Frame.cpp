#include "Sim_Frame.h"

#include "Lumadeck/Push2_Frame.h"

namespace {

uint8_t widen5(unsigned v) { return uint8_t((v << 3) | (v >> 2)); }
uint8_t widen6(unsigned v) { return uint8_t((v << 2) | (v >> 4)); }

}  // namespace

Sim_Frame Sim_Frame::decode(uint64_t index, int device, const uint8_t* header, const uint8_t* masked_block,
                            bool keep_raw) {
    Sim_Frame frame;
    frame.index = index;
    frame.device = device;
    frame.pixels.resize(Push2_Frame::BLOCK_BYTES);
    Push2_Frame::mask(masked_block, frame.pixels.data());
    frame.rgb.resize(size_t(Push2_Frame::WIDTH) * Push2_Frame::HEIGHT * 3);
    uint8_t* out = frame.rgb.data();
    for (int y = 0; y < Push2_Frame::HEIGHT; ++y) {
        for (int x = 0; x < Push2_Frame::WIDTH; ++x) {
            const uint16_t p = frame.pixel(x, y);
            *out++ = widen5(p & 0x1F);
            *out++ = widen6((p >> 5) & 0x3F);
            *out++ = widen5(p >> 11);
        }
    }
    if (keep_raw) {
        frame.raw.assign(header, header + Push2_Frame::HEADER_BYTES);
        frame.raw.insert(frame.raw.end(), masked_block, masked_block + Push2_Frame::BLOCK_BYTES);
    }
    return frame;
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
        const size_t start = size_t(y) * Push2_Frame::LINE_BYTES + Push2_Frame::PIXEL_BYTES;
        for (size_t i = start; i < start + Push2_Frame::FILLER_BYTES; ++i)
            if (pixels[i] != 0) return false;
    }
    return true;
}
