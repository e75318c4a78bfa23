#include "Line_Painter.h"

#include <cstring>

#include "Fade_Table.h"
#include "Push2_Frame.h"

namespace {

constexpr uint16_t mask_at(int byte) {
    return uint16_t(Push2_Frame::XOR_MASK[byte] | Push2_Frame::XOR_MASK[byte + 1] << 8);
}
constexpr uint16_t PIXEL_MASK[2] = {mask_at(0), mask_at(2)};
static_assert(sizeof Push2_Frame::XOR_MASK == 2 * Push2_Frame::BYTES_PER_PIXEL, "two pixels per mask period");

inline uint16_t read(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }
inline void write(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

}  // namespace

uint16_t Line_Painter::mask(int p) { return PIXEL_MASK[p & 1]; }

void Line_Painter::copy(uint8_t* live, const uint8_t* system, int px) {
    if (px > 0) memcpy(live, system, size_t(px) * Push2_Frame::BYTES_PER_PIXEL);
}

void Line_Painter::chroma_key(uint8_t* live, const uint8_t* system, int px, uint16_t key) {
    const uint16_t masked_key[2] = {uint16_t(key ^ PIXEL_MASK[0]), uint16_t(key ^ PIXEL_MASK[1])};
    for (int p = 0; p < px; ++p) {
        const uint16_t s = read(system + 2 * p);
        if (s != masked_key[p & 1]) write(live + 2 * p, s);
    }
}

// Pixels are unmasked in registers only: the shared source line is only read.
void Line_Painter::fade(uint8_t* live, const uint8_t* system, int px, const Fade_Table& table) {
    table.blend_masked_run(live, system, px);
}
