/*
 * Fades a run of display pixels between two frames. Each 16-bit pixel is stored low byte first and
 * XORed with a mask that repeats every two pixels; it is unmasked, split into a 5-bit field, a
 * 6-bit field at bit 5 and a 5-bit field at bit 11, blended field by field, and masked again.
 * prepare() fixes the fade for the lookup tables and records it in prepared, which the float
 * kernels read as their fade, so it must run before any blend. blend_masked_run lets the chosen
 * vector kernels take whole vectors from the start of the run, and a scalar loop finishes the
 * rest.
 */
#include "Fade_Table.h"

#include "Push2_Frame.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

#if defined(__x86_64__)
// Vector versions of field(): each lane goes through the same single-
// precision operations in the same order (a divide, a multiply and an add,
// each rounded to nearest, then truncation), so they give field()'s results.
// Field values are 0 to 63, so converting b and a and subtracting in float
// gives the difference exactly.

// One field of eight pixels in 16-bit lanes.
__m128i blend_field8(__m128i a, __m128i b, __m128 fade) {
    // Computes a + (b − a) / 63 × fade per lane and truncates, with a taken from system and b from
    // live as the callers pass them. For a 0, b 63 and fade 32 this gives 63 / 63 = 1, then × 32 =
    // 32.
    const __m128 divisor = _mm_set1_ps(63.0f);
    const __m128i zero = _mm_setzero_si128();
    const __m128 a_lo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(a, zero)), a_hi = _mm_cvtepi32_ps(_mm_unpackhi_epi16(a, zero));
    const __m128 b_lo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(b, zero)), b_hi = _mm_cvtepi32_ps(_mm_unpackhi_epi16(b, zero));
    const __m128 lo = _mm_add_ps(_mm_mul_ps(_mm_div_ps(_mm_sub_ps(b_lo, a_lo), divisor), fade), a_lo);
    const __m128 hi = _mm_add_ps(_mm_mul_ps(_mm_div_ps(_mm_sub_ps(b_hi, a_hi), divisor), fade), a_hi);
    return _mm_packs_epi32(_mm_cvttps_epi32(lo), _mm_cvttps_epi32(hi));
}

// Unpacking and packing both work within 128-bit halves, so lanes come back in order.
__attribute__((target("avx2"))) __m256i blend_field16(__m256i a, __m256i b, __m256 fade) {
    const __m256 divisor = _mm256_set1_ps(63.0f);
    const __m256i zero = _mm256_setzero_si256();
    const __m256 a_lo = _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(a, zero));
    const __m256 a_hi = _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(a, zero));
    const __m256 b_lo = _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(b, zero));
    const __m256 b_hi = _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(b, zero));
    const __m256 lo = _mm256_add_ps(_mm256_mul_ps(_mm256_div_ps(_mm256_sub_ps(b_lo, a_lo), divisor), fade), a_lo);
    const __m256 hi = _mm256_add_ps(_mm256_mul_ps(_mm256_div_ps(_mm256_sub_ps(b_hi, a_hi), divisor), fade), a_hi);
    return _mm256_packs_epi32(_mm256_cvttps_epi32(lo), _mm256_cvttps_epi32(hi));
}

// Runs start at an even pixel, so every 16- or 32-byte vector of a run
// starts on the mask's 4-byte period and takes the same mask.
int blend_sse2(uint8_t* live, const uint8_t* system, int px, int fade_value) {
    const __m128i mask = _mm_set1_epi64x(int64_t(Push2_Frame::XOR_MASK_64));
    const __m128i five = _mm_set1_epi16(0x1F), six = _mm_set1_epi16(0x3F);
    const __m128 fade = _mm_set1_ps(float(fade_value));
    int p = 0;
    // Stops before a partial vector and returns the pixels done, leaving the tail to the caller;
    // px 20 gives 16.
    for (; p + 8 <= px; p += 8) {
        __m128i* at = reinterpret_cast<__m128i*>(live + 2 * p);
        const __m128i s = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(system + 2 * p)), mask);
        const __m128i d = _mm_xor_si128(_mm_loadu_si128(at), mask);
        const __m128i red = blend_field8(_mm_and_si128(s, five), _mm_and_si128(d, five), fade);
        const __m128i green = blend_field8(_mm_and_si128(_mm_srli_epi16(s, 5), six), _mm_and_si128(_mm_srli_epi16(d, 5), six), fade);
        // A 16-bit logical shift by 11 leaves only the top five bits, so blue needs no mask.
        const __m128i blue = blend_field8(_mm_srli_epi16(s, 11), _mm_srli_epi16(d, 11), fade);
        const __m128i pixel = _mm_or_si128(red, _mm_or_si128(_mm_slli_epi16(green, 5), _mm_slli_epi16(blue, 11)));
        _mm_storeu_si128(at, _mm_xor_si128(pixel, mask));
    }
    return p;
}

__attribute__((target("avx2"))) int blend_avx2(uint8_t* live, const uint8_t* system, int px, int fade_value) {
    const __m256i mask = _mm256_set1_epi64x(int64_t(Push2_Frame::XOR_MASK_64));
    const __m256i five = _mm256_set1_epi16(0x1F), six = _mm256_set1_epi16(0x3F);
    const __m256 fade = _mm256_set1_ps(float(fade_value));
    int p = 0;
    for (; p + 16 <= px; p += 16) {
        __m256i* at = reinterpret_cast<__m256i*>(live + 2 * p);
        const __m256i s = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(system + 2 * p)), mask);
        const __m256i d = _mm256_xor_si256(_mm256_loadu_si256(at), mask);
        const __m256i red = blend_field16(_mm256_and_si256(s, five), _mm256_and_si256(d, five), fade);
        const __m256i green =
            blend_field16(_mm256_and_si256(_mm256_srli_epi16(s, 5), six), _mm256_and_si256(_mm256_srli_epi16(d, 5), six), fade);
        const __m256i blue = blend_field16(_mm256_srli_epi16(s, 11), _mm256_srli_epi16(d, 11), fade);
        const __m256i pixel =
            _mm256_or_si256(red, _mm256_or_si256(_mm256_slli_epi16(green, 5), _mm256_slli_epi16(blue, 11)));
        _mm256_storeu_si256(at, _mm256_xor_si256(pixel, mask));
    }
    return p;
}

bool has_avx2() {
    // The CPU is queried once, on the first call, and later calls read the cached answer.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

bool has_avx512() {
    static const bool avx512 = __builtin_cpu_supports("avx512bw");
    return avx512;
}

// The widest vectors, in bits, that a choice allows.
int width_of(Fade_Table::Vectors vectors) {
    // widest counts as 512, so the blend still checks the CPU before each kernel and falls back to
    // narrower ones.
    switch (vectors) {
    case Fade_Table::Vectors::widest:
    case Fade_Table::Vectors::avx512: return 512;
    case Fade_Table::Vectors::avx2:
    case Fade_Table::Vectors::float_avx2: return 256;
    case Fade_Table::Vectors::sse2:
    case Fade_Table::Vectors::float_sse2: return 128;
    case Fade_Table::Vectors::none: break;
    }
    return 0;
}
#endif

}  // namespace

int Fade_Table::field(int a, int b, int fade) {
    const float difference = float(b - a);
    const float step = difference / 63.0f;
    const float scaled = step * float(fade);
    const float result = scaled + float(a);
    return int(result);
}

void Fade_Table::prepare(int fade) {
    // Tables are rebuilt only when the fade changes, which spares FIELD5² + FIELD6² calls to
    // field().
    if (fade == prepared) return;
    for (int a = 0; a < FIELD5; ++a)
        for (int b = 0; b < FIELD5; ++b) t5[a * FIELD5 + b] = uint8_t(field(a, b, fade) & (FIELD5 - 1));
    for (int a = 0; a < FIELD6; ++a)
        for (int b = 0; b < FIELD6; ++b) t6[a * FIELD6 + b] = uint8_t(field(a, b, fade) & (FIELD6 - 1));
    integer.prepare(fade, t5, t6);
    prepared = fade;
}

bool Fade_Table::available(Vectors vectors) {
#if defined(__x86_64__)
    // widest needs no check because the blend tests the CPU before each wider kernel; SSE2 belongs
    // to the x86-64 base, so 128-bit choices and none are always available.
    if (vectors == Vectors::widest) return true;
    const int width = width_of(vectors);
    return width == 512 ? has_avx512() : width == 256 ? has_avx2() : true;
#else
    // Without the x86-64 kernels only the scalar loop exists, and both widest and none reach it.
    return vectors == Vectors::widest || vectors == Vectors::none;
#endif
}

void Fade_Table::blend_masked_run(uint8_t* live, const uint8_t* system, int px, Vectors vectors) const {
    int p = 0;
#if defined(__x86_64__)
    // Float choices run kernels that repeat field()'s arithmetic, and other vector choices use the
    // integer helper. With none, or in a build that is not x86-64, p stays 0 and the scalar loop
    // does the whole run.
    if (vectors == Vectors::float_avx2 || vectors == Vectors::float_sse2) p = blend_float(live, system, px, vectors);
    else if (vectors != Vectors::none) p = blend_integer(live, system, px, vectors);
#endif
    for (; p < px; ++p) {
        // Odd pixels take the mask's second pair of bytes, and s and d are assembled low byte
        // first.
        const uint16_t m = pixel_mask(p);
        const uint16_t s = uint16_t((system[2 * p] | system[2 * p + 1] << 8) ^ m);
        const uint16_t d = uint16_t((live[2 * p] | live[2 * p + 1] << 8) ^ m);
        const uint16_t blended = uint16_t(blend(s, d) ^ m);
        live[2 * p] = uint8_t(blended);
        live[2 * p + 1] = uint8_t(blended >> 8);
    }
}

#if defined(__x86_64__)
int Fade_Table::blend_integer(uint8_t* live, const uint8_t* system, int px, Vectors vectors) const {
    const int width = width_of(vectors);
    int p = 0;
    // Each stage starts where the last one stopped and returns the pixels it did, so a missing CPU
    // feature only hands more of the run to narrower kernels; the SSE2 stage always runs.
    if (width >= 512 && has_avx512()) p = integer.blend_avx512(live, system, px);
    if (width >= 256 && has_avx2()) p += integer.blend_avx2(live + 2 * p, system + 2 * p, px - p);
    return p + integer.blend_sse2(live + 2 * p, system + 2 * p, px - p);
}

int Fade_Table::blend_float(uint8_t* live, const uint8_t* system, int px, Vectors vectors) const {
    int p = 0;
    // For px 100 with AVX2, the 256-bit kernel does 96 pixels, the 128-bit one does none of the
    // last 4, and the scalar loop in blend_masked_run finishes them.
    if (width_of(vectors) >= 256 && has_avx2()) p = blend_avx2(live, system, px, prepared);
    return p + blend_sse2(live + 2 * p, system + 2 * p, px - p, prepared);
}
#endif

uint16_t Fade_Table::pixel_mask(int p) {
    // The offset is 0 for even pixels and 2 for odd ones, so the mask repeats every 4 bytes, which
    // is two pixels.
    const int byte = (p & 1) * Push2_Frame::BYTES_PER_PIXEL;
    return uint16_t(Push2_Frame::XOR_MASK[byte] | Push2_Frame::XOR_MASK[byte + 1] << 8);
}
