#include "Integer_Fade.h"

#include "Push2_Frame.h"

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

// One field of 8, 16 or 32 pixels in 16-bit lanes. Where a correction's
// difference b − a meets a result up to its limit, the compares give −1,
// which is added (or, with AVX-512's masks, 1 is taken away). A lane meets
// at most one correction, since their differences differ, so the compares
// all read the uncorrected result and run side by side.
__m128i field8(__m128i a, __m128i b, const Rule& rule, const Corrections& list) {
    const __m128i sum =
        _mm_add_epi16(_mm_mullo_epi16(a, _mm_set1_epi16(rule.weight_a)), _mm_mullo_epi16(b, _mm_set1_epi16(rule.weight_b)));
    const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(RECIPROCAL_63)), RECIPROCAL_SHIFT);
    if (list.count == 0) return q;
    const __m128i difference = _mm_sub_epi16(b, a);
    __m128i short_by = _mm_setzero_si128();
    for (int k = 0; k < list.count; ++k)
        short_by = _mm_or_si128(short_by, _mm_and_si128(_mm_cmpeq_epi16(difference, _mm_set1_epi16(list.at[k].difference)),
                                                        _mm_cmplt_epi16(q, _mm_set1_epi16(int16_t(list.at[k].limit + 1)))));
    return _mm_add_epi16(q, short_by);
}

__attribute__((target("avx2"))) __m256i field16(__m256i a, __m256i b, const Rule& rule, const Corrections& list) {
    const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_set1_epi16(rule.weight_a)),
                                         _mm256_mullo_epi16(b, _mm256_set1_epi16(rule.weight_b)));
    const __m256i q = _mm256_srli_epi16(_mm256_mulhi_epu16(sum, _mm256_set1_epi16(RECIPROCAL_63)), RECIPROCAL_SHIFT);
    if (list.count == 0) return q;
    const __m256i difference = _mm256_sub_epi16(b, a);
    __m256i short_by = _mm256_setzero_si256();
    for (int k = 0; k < list.count; ++k)
        short_by = _mm256_or_si256(
            short_by, _mm256_and_si256(_mm256_cmpeq_epi16(difference, _mm256_set1_epi16(list.at[k].difference)),
                                       _mm256_cmpgt_epi16(_mm256_set1_epi16(int16_t(list.at[k].limit + 1)), q)));
    return _mm256_add_epi16(q, short_by);
}

__attribute__((target("avx512bw"))) __m512i field32(__m512i a, __m512i b, const Rule& rule, const Corrections& list) {
    const __m512i sum = _mm512_add_epi16(_mm512_mullo_epi16(a, _mm512_set1_epi16(rule.weight_a)),
                                         _mm512_mullo_epi16(b, _mm512_set1_epi16(rule.weight_b)));
    const __m512i q = _mm512_srli_epi16(_mm512_mulhi_epu16(sum, _mm512_set1_epi16(RECIPROCAL_63)), RECIPROCAL_SHIFT);
    if (list.count == 0) return q;
    const __m512i difference = _mm512_sub_epi16(b, a);
    __mmask32 short_by = 0;
    for (int k = 0; k < list.count; ++k)
        short_by |= _mm512_mask_cmple_epi16_mask(_mm512_cmpeq_epi16_mask(difference, _mm512_set1_epi16(list.at[k].difference)),
                                                 q, _mm512_set1_epi16(list.at[k].limit));
    return _mm512_mask_sub_epi16(q, short_by, q, _mm512_set1_epi16(1));
}

// Runs start at an even pixel, so every vector of a run starts on the mask's
// 4-byte period and takes the same mask.
int blend8(uint8_t* live, const uint8_t* system, int px, const Rule rule) {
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

__attribute__((target("avx2"))) int blend16(uint8_t* live, const uint8_t* system, int px, const Rule rule) {
    const __m256i mask = _mm256_set1_epi64x(int64_t(Push2_Frame::XOR_MASK_64));
    const __m256i five = _mm256_set1_epi16(FIELD5_BITS), six = _mm256_set1_epi16(FIELD6_BITS);
    int p = 0;
    for (; p + 16 <= px; p += 16) {
        __m256i* at = reinterpret_cast<__m256i*>(live + 2 * p);
        const __m256i s = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(system + 2 * p)), mask);
        const __m256i d = _mm256_xor_si256(_mm256_loadu_si256(at), mask);
        const __m256i red = field16(_mm256_and_si256(s, five), _mm256_and_si256(d, five), rule, rule.field5);
        const __m256i green = field16(_mm256_and_si256(_mm256_srli_epi16(s, GREEN_SHIFT), six),
                                      _mm256_and_si256(_mm256_srli_epi16(d, GREEN_SHIFT), six), rule, rule.field6);
        const __m256i blue = field16(_mm256_srli_epi16(s, BLUE_SHIFT), _mm256_srli_epi16(d, BLUE_SHIFT), rule, rule.field5);
        const __m256i pixel = _mm256_or_si256(
            red, _mm256_or_si256(_mm256_slli_epi16(green, GREEN_SHIFT), _mm256_slli_epi16(blue, BLUE_SHIFT)));
        _mm256_storeu_si256(at, _mm256_xor_si256(pixel, mask));
    }
    return p;
}

__attribute__((target("avx512bw"))) int blend32(uint8_t* live, const uint8_t* system, int px, const Rule rule) {
    const __m512i mask = _mm512_set1_epi64(int64_t(Push2_Frame::XOR_MASK_64));
    const __m512i five = _mm512_set1_epi16(FIELD5_BITS), six = _mm512_set1_epi16(FIELD6_BITS);
    int p = 0;
    for (; p + 32 <= px; p += 32) {
        const __m512i s = _mm512_xor_si512(_mm512_loadu_si512(system + 2 * p), mask);
        const __m512i d = _mm512_xor_si512(_mm512_loadu_si512(live + 2 * p), mask);
        const __m512i red = field32(_mm512_and_si512(s, five), _mm512_and_si512(d, five), rule, rule.field5);
        const __m512i green = field32(_mm512_and_si512(_mm512_srli_epi16(s, GREEN_SHIFT), six),
                                      _mm512_and_si512(_mm512_srli_epi16(d, GREEN_SHIFT), six), rule, rule.field6);
        const __m512i blue = field32(_mm512_srli_epi16(s, BLUE_SHIFT), _mm512_srli_epi16(d, BLUE_SHIFT), rule, rule.field5);
        const __m512i pixel = _mm512_or_si512(
            red, _mm512_or_si512(_mm512_slli_epi16(green, GREEN_SHIFT), _mm512_slli_epi16(blue, BLUE_SHIFT)));
        _mm512_storeu_si512(live + 2 * p, _mm512_xor_si512(pixel, mask));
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

// The inputs where the float rule falls short share a difference and run
// from the lowest result up to a limit.
Integer_Fade::Corrections Integer_Fade::find_corrections(int fade, const uint8_t* float_table, int values) {
    Corrections list;
    for (int a = 0; a < values; ++a)
        for (int b = 0; b < values; ++b) {
            const int exact = field(a, b, fade);
            if (float_table[a * values + b] == exact) continue;
            const int16_t difference = int16_t(b - a);
            int k = 0;
            while (k < list.count && list.at[k].difference != difference) ++k;
            if (k == list.count && list.count < MAX_CORRECTIONS) list.at[list.count++] = Correction{difference, 0};
            if (k < list.count && exact > list.at[k].limit) list.at[k].limit = int16_t(exact);
        }
    return list;
}

#if defined(__x86_64__)
int Integer_Fade::blend_sse2(uint8_t* live, const uint8_t* system, int px) const { return blend8(live, system, px, rule); }
int Integer_Fade::blend_avx2(uint8_t* live, const uint8_t* system, int px) const { return blend16(live, system, px, rule); }
int Integer_Fade::blend_avx512(uint8_t* live, const uint8_t* system, int px) const {
    return blend32(live, system, px, rule);
}
#endif
