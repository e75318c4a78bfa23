#include "Integer_Fade.h"

#include "Push2_Frame.h"

#include <algorithm>
#include <array>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr int FADE_STEPS = 63;
// floor(x / 63) = (x · 16645) >> 20 for 0 ≤ x ≤ 63 · 63: the high 16 bits of
// the product, shifted by 4 more.
constexpr int RECIPROCAL_63 = 16645;
constexpr int RECIPROCAL_SHIFT = 4;
constexpr int GREEN_SHIFT = 5, BLUE_SHIFT = 11;
constexpr int FIELD5_BITS = 0x1F, FIELD6_BITS = 0x3F;

#if defined(__x86_64__)
using Rule = Integer_Fade::Rule;
using Corrections = Integer_Fade::Corrections;

// One field of 8 pixels in 16-bit lanes. Where a correction's difference
// a − b meets a b up to its limit, the compares give −1, which is added. A
// lane meets at most one correction, since their differences differ.
__m128i field8(__m128i a, __m128i b, const Rule& rule, const Corrections& list) {
    const __m128i sum =
        _mm_add_epi16(_mm_mullo_epi16(a, _mm_set1_epi16(rule.weight_a)), _mm_mullo_epi16(b, _mm_set1_epi16(rule.weight_b)));
    const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(RECIPROCAL_63)), RECIPROCAL_SHIFT);
    if (list.count == 0) return q;
    const __m128i difference = _mm_sub_epi16(a, b);
    __m128i short_by = _mm_setzero_si128();
    for (int k = 0; k < list.count; ++k)
        short_by = _mm_or_si128(short_by, _mm_and_si128(_mm_cmpeq_epi16(difference, _mm_set1_epi16(list.at[k].difference)),
                                                        _mm_cmplt_epi16(b, _mm_set1_epi16(int16_t(list.at[k].limit + 1)))));
    return _mm_add_epi16(q, short_by);
}

// Runs start at an even pixel, so every vector of a run starts on the mask's
// 4-byte period and takes the same mask.
int blend8(uint8_t* live, const uint8_t* system, int px, const Rule& rule) {
    const __m128i mask = _mm_set1_epi64x(int64_t(Push2_Frame::XOR_MASK_64));
    const __m128i five = _mm_set1_epi16(FIELD5_BITS), six = _mm_set1_epi16(FIELD6_BITS);
    int p = 0;
    for (; p + 8 <= px; p += 8) {
        __m128i* at = reinterpret_cast<__m128i*>(live + 2 * p);
        const __m128i s = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(system + 2 * p)), mask);
        const __m128i d = _mm_xor_si128(_mm_loadu_si128(at), mask);
        const __m128i red = field8(_mm_and_si128(s, five), _mm_and_si128(d, five), rule, rule.field5);
        const __m128i green = field8(_mm_and_si128(_mm_srli_epi16(s, GREEN_SHIFT), six),
                                     _mm_and_si128(_mm_srli_epi16(d, GREEN_SHIFT), six), rule, rule.field6);
        const __m128i blue = field8(_mm_srli_epi16(s, BLUE_SHIFT), _mm_srli_epi16(d, BLUE_SHIFT), rule, rule.field5);
        const __m128i pixel =
            _mm_or_si128(red, _mm_or_si128(_mm_slli_epi16(green, GREEN_SHIFT), _mm_slli_epi16(blue, BLUE_SHIFT)));
        _mm_storeu_si128(at, _mm_xor_si128(pixel, mask));
    }
    return p;
}

// A 16-bit lane of two byte weights, low and high.
int16_t byte_pair(int low, int high) { return int16_t((low & 0xFF) | (high & 0xFF) << 8); }

// The AVX2 corrections of one field width, as vectors made once a run. The
// keys less an offset are compared as signed numbers with 0x8000 added, so
// that the ones in 0..span come first; a lane is corrected when the least of
// them does. Even and odd 16-bit lanes take their own scale: 8 for blue,
// whose pairs sit 3 bits up, else 1.
struct Keys16 {
    __m256i key_weights;
    __m256i offset[Integer_Fade::MAX_CORRECTIONS];
    __m256i below;
};

__attribute__((target("avx2"))) __m256i two_lanes(int low, int high) {
    return _mm256_set1_epi32(int32_t(uint16_t(low) | uint32_t(uint16_t(high)) << 16));
}

__attribute__((target("avx2"))) Keys16 keys16(const Corrections& list, int scale_low, int scale_high) {
    constexpr int SIGN = 0x8000;
    const int step = list.key_step;
    Keys16 keys{_mm256_set1_epi16(byte_pair(step, 1 - step)), {},
                two_lanes(scale_low * list.span + 1 - SIGN, scale_high * list.span + 1 - SIGN)};
    for (int k = 0; k < list.count; ++k)
        keys.offset[k] = two_lanes(scale_low * list.offset[k] + SIGN, scale_high * list.offset[k] + SIGN);
    return keys;
}

// The sum of a field's pairs (a, b), less 1 where the float rule is one
// below. COUNT, the number of corrections, is fixed so that the tests unroll
// and the loop has no branch.
template <int COUNT>
__attribute__((target("avx2"))) __m256i sum16(__m256i pairs, __m256i weights, const Keys16& keys) {
    const __m256i sum = _mm256_maddubs_epi16(pairs, weights);
    if (COUNT == 0) return sum;
    const __m256i key = _mm256_maddubs_epi16(pairs, keys.key_weights);
    __m256i least = _mm256_sub_epi16(key, keys.offset[0]);
    for (int k = 1; k < COUNT; ++k) least = _mm256_min_epi16(least, _mm256_sub_epi16(key, keys.offset[k]));
    return _mm256_add_epi16(sum, _mm256_cmpgt_epi16(keys.below, least));
}

// Red and blue come from the bytes of s and d interleaved: a 16-bit lane
// holds the low bytes of a pixel of each, where red is bits 0–4, and the next
// lane the high bytes, where blue is bits 3–7; the multiply-add gives the sum
// of red and 8 times that of blue, whose quotient lands 3 bits up as well, so
// that packing the lanes back to bytes puts both in place. Green's pair is
// built where the field lies, s moved down and d moved up, and the high half
// of its product by 2 · 16645 holds q << 5 above 5 bits of remainder.
template <int COUNT5, int COUNT6>
__attribute__((target("avx2"))) int blend16(uint8_t* live, const uint8_t* system, int px, const Rule& rule) {
    const __m256i mask = _mm256_set1_epi64x(int64_t(Push2_Frame::XOR_MASK_64));
    const __m256i weights = _mm256_set1_epi16(byte_pair(rule.weight_a, rule.weight_b));
    const __m256i red_blue_bits = two_lanes(byte_pair(FIELD5_BITS, FIELD5_BITS), byte_pair(FIELD5_BITS << 3, FIELD5_BITS << 3));
    // Blue's quotient has 3 bits of remainder below it, which go once the
    // lanes are packed (to at most 255, so none is clamped).
    const __m256i red_blue_q = _mm256_set1_epi16(byte_pair(FIELD5_BITS, FIELD5_BITS << 3));
    const __m256i green_a = _mm256_set1_epi16(FIELD6_BITS), green_b = _mm256_set1_epi16(FIELD6_BITS << 8);
    const __m256i reciprocal = _mm256_set1_epi16(RECIPROCAL_63), reciprocal_x2 = _mm256_set1_epi16(int16_t(2 * RECIPROCAL_63));
    const __m256i green_q = _mm256_set1_epi16(FIELD6_BITS << GREEN_SHIFT);
    const Keys16 keys5 = keys16(rule.field5, 1, 8), keys6 = keys16(rule.field6, 1, 1);
    int p = 0;
    for (; p + 16 <= px; p += 16) {
        __m256i* at = reinterpret_cast<__m256i*>(live + 2 * p);
        const __m256i s = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(system + 2 * p)), mask);
        const __m256i d = _mm256_xor_si256(_mm256_loadu_si256(at), mask);
        const __m256i low_pairs = _mm256_and_si256(_mm256_unpacklo_epi8(s, d), red_blue_bits);
        const __m256i high_pairs = _mm256_and_si256(_mm256_unpackhi_epi8(s, d), red_blue_bits);
        const __m256i low = _mm256_srli_epi16(_mm256_mulhi_epu16(sum16<COUNT5>(low_pairs, weights, keys5), reciprocal), RECIPROCAL_SHIFT);
        const __m256i high = _mm256_srli_epi16(_mm256_mulhi_epu16(sum16<COUNT5>(high_pairs, weights, keys5), reciprocal), RECIPROCAL_SHIFT);
        const __m256i green_pairs = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(s, GREEN_SHIFT), green_a),
                                                    _mm256_and_si256(_mm256_slli_epi16(d, 8 - GREEN_SHIFT), green_b));
        const __m256i green = _mm256_and_si256(_mm256_mulhi_epu16(sum16<COUNT6>(green_pairs, weights, keys6), reciprocal_x2), green_q);
        const __m256i pixel = _mm256_or_si256(_mm256_and_si256(_mm256_packus_epi16(low, high), red_blue_q), green);
        _mm256_storeu_si256(at, _mm256_xor_si256(pixel, mask));
    }
    return p;
}

// blend16 for the fade's numbers of corrections of each field width.
constexpr int UNROLLED_COUNT = Integer_Fade::MAX_CORRECTIONS;
using Blend16 = int (*)(uint8_t*, const uint8_t*, int, const Rule&);

template <int COUNT5, int... COUNT6>
constexpr std::array<Blend16, sizeof...(COUNT6)> blends16_row(std::integer_sequence<int, COUNT6...>) {
    return {&blend16<COUNT5, COUNT6>...};
}

template <int... COUNT5>
constexpr std::array<std::array<Blend16, UNROLLED_COUNT + 1>, UNROLLED_COUNT + 1> blends16(std::integer_sequence<int, COUNT5...>) {
    return {blends16_row<COUNT5>(std::make_integer_sequence<int, UNROLLED_COUNT + 1>())...};
}

Blend16 blend16_for(const Rule& rule) {
    static constexpr auto unrolled = blends16(std::make_integer_sequence<int, UNROLLED_COUNT + 1>());
    return unrolled[size_t(rule.field5.count)][size_t(rule.field6.count)];
}

// As sum16, the limit of b looked up by a − b in a table of 64 (the index's
// low 6 bits). A lane whose b − a is 64 − (a − b) finds that table entry
// too, but its b is at least 64 − (a − b), above any limit there.
template <bool CORRECTED>
__attribute__((target("avx512bw"))) __m512i sum32(__m512i pairs, __m512i weights, __m512i below_low, __m512i below_high) {
    const __m512i sum = _mm512_maddubs_epi16(pairs, weights);
    if (!CORRECTED) return sum;
    const __m512i difference = _mm512_maddubs_epi16(pairs, _mm512_set1_epi16(byte_pair(1, -1)));
    const __m512i below = _mm512_permutex2var_epi16(below_low, difference, below_high);
    const __mmask32 short_by = _mm512_cmplt_epu16_mask(_mm512_srli_epi16(pairs, 8), below);
    return _mm512_mask_sub_epi16(sum, short_by, sum, _mm512_set1_epi16(1));
}

// As blend16, 32 pixels at a time, with or without corrections.
template <bool CORRECTED5, bool CORRECTED6>
__attribute__((target("avx512bw"))) int blend32(uint8_t* live, const uint8_t* system, int px, const Rule& rule) {
    const __m512i mask = _mm512_set1_epi64(int64_t(Push2_Frame::XOR_MASK_64));
    const __m512i weights = _mm512_set1_epi16(byte_pair(rule.weight_a, rule.weight_b));
    const __m512i red_a = _mm512_set1_epi16(FIELD5_BITS), red_b = _mm512_set1_epi16(FIELD5_BITS << 8);
    const __m512i green_a = _mm512_set1_epi16(FIELD6_BITS), green_b = _mm512_set1_epi16(FIELD6_BITS << 8);
    const __m512i reciprocal = _mm512_set1_epi16(RECIPROCAL_63), reciprocal_x2 = _mm512_set1_epi16(int16_t(2 * RECIPROCAL_63));
    const __m512i green_q = _mm512_set1_epi16(FIELD6_BITS << GREEN_SHIFT), blue_q = _mm512_set1_epi16(FIELD5_BITS << GREEN_SHIFT);
    const __m512i below5_low = _mm512_load_si512(rule.field5.below), below5_high = _mm512_load_si512(rule.field5.below + 32);
    const __m512i below6_low = _mm512_load_si512(rule.field6.below), below6_high = _mm512_load_si512(rule.field6.below + 32);
    int p = 0;
    for (; p + 32 <= px; p += 32) {
        const __m512i s = _mm512_xor_si512(_mm512_loadu_si512(system + 2 * p), mask);
        const __m512i d = _mm512_xor_si512(_mm512_loadu_si512(live + 2 * p), mask);
        const __m512i red_pairs = _mm512_or_si512(_mm512_and_si512(s, red_a), _mm512_and_si512(_mm512_slli_epi16(d, 8), red_b));
        const __m512i green_pairs = _mm512_or_si512(_mm512_and_si512(_mm512_srli_epi16(s, GREEN_SHIFT), green_a),
                                                    _mm512_and_si512(_mm512_slli_epi16(d, 8 - GREEN_SHIFT), green_b));
        const __m512i blue_pairs =
            _mm512_or_si512(_mm512_srli_epi16(s, BLUE_SHIFT), _mm512_and_si512(_mm512_srli_epi16(d, BLUE_SHIFT - 8), red_b));
        const __m512i red = _mm512_srli_epi16(
            _mm512_mulhi_epu16(sum32<CORRECTED5>(red_pairs, weights, below5_low, below5_high), reciprocal), RECIPROCAL_SHIFT);
        const __m512i green = _mm512_and_si512(
            _mm512_mulhi_epu16(sum32<CORRECTED6>(green_pairs, weights, below6_low, below6_high), reciprocal_x2), green_q);
        const __m512i blue = _mm512_slli_epi16(
            _mm512_and_si512(_mm512_mulhi_epu16(sum32<CORRECTED5>(blue_pairs, weights, below5_low, below5_high), reciprocal_x2),
                             blue_q),
            BLUE_SHIFT - GREEN_SHIFT);
        _mm512_storeu_si512(live + 2 * p, _mm512_xor_si512(_mm512_or_si512(red, _mm512_or_si512(green, blue)), mask));
    }
    return p;
}
#endif

}  // namespace

int Integer_Fade::field(int a, int b, int fade) {
    const int sum = a * (FADE_STEPS - fade) + b * fade;
    return (sum * RECIPROCAL_63) >> (16 + RECIPROCAL_SHIFT);
}

void Integer_Fade::prepare(int fade, const uint8_t* float_table5, const uint8_t* float_table6) {
    rule.weight_a = int16_t(FADE_STEPS - fade);
    rule.weight_b = int16_t(fade);
    rule.field5 = find_corrections(fade, float_table5, FIELD5);
    rule.field6 = find_corrections(fade, float_table6, FIELD6);
}

// The inputs where the float rule falls short share a difference a − b and
// run from b = 0 up to a limit (the exhaustive tests hold every fade to that).
Integer_Fade::Corrections Integer_Fade::find_corrections(int fade, const uint8_t* float_table, int values) {
    Corrections list;
    for (int a = 0; a < values; ++a)
        for (int b = 0; b < values; ++b) {
            if (float_table[a * values + b] == field(a, b, fade)) continue;
            const int16_t difference = int16_t(a - b);
            int k = 0;
            while (k < list.count && list.at[k].difference != difference) ++k;
            if (k == list.count && list.count < MAX_CORRECTIONS) list.at[list.count++] = Correction{difference, 0};
            if (k < list.count && b > list.at[k].limit) list.at[k].limit = int16_t(b);
        }
    correction_keys(list, values);
    return list;
}

// The AVX2 blend's key of a pair (a, b) is step·(a − b) + b, with step one
// more than twice the highest value v: step·a − (step − 1)·b, made by the
// same byte multiply-add as the sum. A correction (e, limit) covers the keys
// step·e + 0 to step·e + limit. Each is tested as the range of span + 1 keys
// that ends there: with the longest limit as span, the range reaches below
// step·e only where difference e − 1 would need b above v, which no pair has.
void Integer_Fade::correction_keys(Corrections& list, int values) {
    list.key_step = int16_t(2 * values - 1);
    for (int k = 0; k < list.count; ++k) list.span = std::max(list.span, list.at[k].limit);
    for (int k = 0; k < list.count; ++k) {
        const Correction& c = list.at[k];
        list.offset[k] = int16_t(list.key_step * c.difference + c.limit - list.span);
        list.below[c.difference & (FIELD6 - 1)] = int16_t(c.limit + 1);
    }
}

#if defined(__x86_64__)
int Integer_Fade::blend_sse2(uint8_t* live, const uint8_t* system, int px) const { return blend8(live, system, px, rule); }
int Integer_Fade::blend_avx2(uint8_t* live, const uint8_t* system, int px) const {
    return blend16_for(rule)(live, system, px, rule);
}
int Integer_Fade::blend_avx512(uint8_t* live, const uint8_t* system, int px) const {
    const bool corrected5 = rule.field5.count > 0, corrected6 = rule.field6.count > 0;
    if (corrected5) return corrected6 ? blend32<true, true>(live, system, px, rule) : blend32<true, false>(live, system, px, rule);
    return corrected6 ? blend32<false, true>(live, system, px, rule) : blend32<false, false>(live, system, px, rule);
}
#endif
