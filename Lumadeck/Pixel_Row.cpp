#include "Pixel_Row.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif
// Processors with AVX2 convert twice the pixels a step; the choice is made
// once, at the first row, so the build needs no flag that older x86-64
// processors would lack.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZEM_PIXEL_ROW_AVX2 1
#include <immintrin.h>
#endif

namespace {

// One pixel read as a little-endian word (A | R << 8 | G << 16 | B << 24).
inline uint32_t argb_word_to_pixel(uint32_t v) {
    return ((v >> 11) & 0x1F) | ((v >> 13) & 0x7E0) | ((v >> 16) & 0xF800);
}

// The pixels from `from` to n one at a time.
void from_argb_tail(const uint8_t* argb, uint8_t* out, int from, int n) {
    for (int i = from; i < n; ++i) {
        uint32_t v;
        std::memcpy(&v, argb + size_t(i) * 4, sizeof v);
        const uint16_t px = uint16_t(argb_word_to_pixel(v));
        std::memcpy(out + size_t(i) * 2, &px, sizeof px);
    }
}

// Vector steps build each pixel in the high half of its word, where blue's
// top bits already are: two shifts a word instead of three, and the signed
// shift down that readies the pack sign-extends the result, so that the
// signed pack keeps it unchanged.
constexpr uint32_t HIGH_RED = 0x001F0000, HIGH_GREEN = 0x07E00000, HIGH_BLUE = 0xF8000000;

// A matrix frame's 614,400 source bytes are mostly out of the nearer caches
// when it comes; asking for them this far ahead (a quarter of a display
// row) keeps the loads from waiting at each new page, where the processor's
// own prefetching starts over. Past a row's end it only warms what follows.
constexpr size_t PREFETCH_AHEAD = 1024;

#if defined(__SSE2__)
// Four pixels at once.
inline __m128i argb_words_to_pixels(__m128i v) {
    const __m128i red = _mm_and_si128(_mm_slli_epi32(v, 5), _mm_set1_epi32(int(HIGH_RED)));
    const __m128i green = _mm_and_si128(_mm_slli_epi32(v, 3), _mm_set1_epi32(int(HIGH_GREEN)));
    const __m128i blue = _mm_and_si128(v, _mm_set1_epi32(int(HIGH_BLUE)));
    return _mm_srai_epi32(_mm_or_si128(red, _mm_or_si128(green, blue)), 16);
}
#endif

// Eight pixels a step where SSE2 is there (every x86-64 processor).
void from_argb_sse2(const uint8_t* argb, uint8_t* out, int n) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        _mm_prefetch(reinterpret_cast<const char*>(argb + size_t(i) * 4 + PREFETCH_AHEAD), _MM_HINT_T0);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(argb + size_t(i) * 4));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(argb + size_t(i) * 4 + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(i) * 2),
                         _mm_packs_epi32(argb_words_to_pixels(a), argb_words_to_pixels(b)));
    }
#endif
    from_argb_tail(argb, out, i, n);
}

#if ZEM_PIXEL_ROW_AVX2
__attribute__((target("avx2"))) inline __m256i argb_words_to_pixels_avx2(__m256i v) {
    const __m256i red = _mm256_and_si256(_mm256_slli_epi32(v, 5), _mm256_set1_epi32(int(HIGH_RED)));
    const __m256i green = _mm256_and_si256(_mm256_slli_epi32(v, 3), _mm256_set1_epi32(int(HIGH_GREEN)));
    const __m256i blue = _mm256_and_si256(v, _mm256_set1_epi32(int(HIGH_BLUE)));
    return _mm256_srai_epi32(_mm256_or_si256(red, _mm256_or_si256(green, blue)), 16);
}

// Sixteen pixels a step. The pack works within each 128-bit half, so the
// middle two quarters change places afterwards.
__attribute__((target("avx2"))) void from_argb_avx2(const uint8_t* argb, uint8_t* out, int n) {
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        _mm_prefetch(reinterpret_cast<const char*>(argb + size_t(i) * 4 + PREFETCH_AHEAD), _MM_HINT_T0);
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(argb + size_t(i) * 4));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(argb + size_t(i) * 4 + 32));
        const __m256i packed = _mm256_packs_epi32(argb_words_to_pixels_avx2(a), argb_words_to_pixels_avx2(b));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size_t(i) * 2),
                            _mm256_permute4x64_epi64(packed, 0xD8));
    }
    // The rest runs in code built without AVX: with the upper halves of the
    // registers left in use, every SSE instruction after would pay for it
    // (the compiler leaves this out before a tail call).
    _mm256_zeroupper();
    from_argb_sse2(argb + size_t(i) * 4, out + size_t(i) * 2, n - i);
}

bool has_avx2() {
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
}
#endif

}  // namespace

void Pixel_Row::from_argb(const uint8_t* argb, uint8_t* out, int n) {
#if ZEM_PIXEL_ROW_AVX2
    if (has_avx2()) {
        from_argb_avx2(argb, out, n);
        return;
    }
#endif
    from_argb_sse2(argb, out, n);
}

// The first pixel, then the pixels written so far copied after themselves,
// doubling the run each step: a few block copies instead of a store per
// pixel, which also keeps a sanitizer build from checking every store.
void Pixel_Row::fill(uint8_t* out, const uint8_t pixel[2], int64_t n) {
    if (n <= 0) return;
    out[0] = pixel[0];
    out[1] = pixel[1];
    const size_t total = size_t(n) * 2;
    for (size_t done = 2; done < total; done *= 2) std::memcpy(out + done, out, std::min(done, total - done));
}

void Pixel_Row::fill_rows(uint8_t* out, size_t stride, int64_t rows, const uint8_t pixel[2], int64_t n) {
    if (rows <= 0 || n <= 0) return;
    fill(out, pixel, n);
    for (int64_t r = 1; r < rows; ++r) std::memcpy(out + size_t(r) * stride, out, size_t(n) * 2);
}
