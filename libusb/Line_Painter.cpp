/*
 * Paints a run of masked two-byte pixels over another in one of three ways: plain copy, chroma
 * key, or fade through a Fade_Table. The wire mask repeats every two pixels, so PIXEL_MASK holds
 * the 16-bit mask of even and odd pixels. Pixels are read and written little-endian, byte by byte.
 */
#include "Line_Painter.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Fade_Table.h"
#include "Push2_Frame.h"

namespace {

constexpr uint16_t mask_at(int byte) {
    return uint16_t(Push2_Frame::XOR_MASK[byte] | Push2_Frame::XOR_MASK[byte + 1] << 8);
}
// mask_at(0) covers bytes 0 and 1 (pixel 0), mask_at(2) bytes 2 and 3 (pixel 1).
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
    // Masking the key instead of each pixel gives the same comparison, because XOR with one fixed
    // mask maps distinct values to distinct values.
    const uint16_t masked_key[2] = {uint16_t(key ^ PIXEL_MASK[0]), uint16_t(key ^ PIXEL_MASK[1])};
    int p = 0;
#if defined(__SSE2__)
    // Eight pixels a vector; vectors start on the mask's period, so the masked key repeats alike in each.
    const __m128i keys = _mm_set1_epi32(int(uint32_t(masked_key[0]) | uint32_t(masked_key[1]) << 16));
    for (; p + 8 <= px; p += 8) {
        __m128i* at = reinterpret_cast<__m128i*>(live + 2 * p);
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(system + 2 * p));
        // Lanes equal to the key become all ones, so the blend keeps the live pixel there and
        // takes the system pixel elsewhere.
        const __m128i keyed = _mm_cmpeq_epi16(s, keys);
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(keyed, _mm_loadu_si128(at)), _mm_andnot_si128(keyed, s)));
    }
#endif
    // p leaves the vector loop at a multiple of 8, so p & 1 still picks the right mask for the
    // remaining pixels.
    for (; p < px; ++p) {
        const uint16_t s = read(system + 2 * p);
        if (s != masked_key[p & 1]) write(live + 2 * p, s);
    }
}

// Pixels are unmasked in registers only: the shared source line is only read.
void Line_Painter::fade(uint8_t* live, const uint8_t* system, int px, const Fade_Table& table) {
    table.blend_masked_run(live, system, px);
}
