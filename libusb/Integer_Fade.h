// The fade blend of runs of pixels in 16-bit integers, bit for bit the
// single-precision rule of Fade_Table::field() at about a third of its cost.
//
// Per field, floor((a·(63 − fade) + b·fade) / 63), with a the plug-in's
// value and b the live one: the sum is at most 63 · 63 = 3969, where
// floor(x / 63) = (x · 16645) >> 20, the high half of a 16-bit product
// shifted by 4. The float rule gives the same result but for a few inputs at
// a few fades, where the sum is a multiple of 63 and the rounded steps land
// just below that whole number: there the float result is one less. Those
// inputs share a difference a − b and run from b = 0 up to a limit, so a fade
// carries a short list of (difference, limit) corrections per field width,
// read off the float rule's own tables in prepare(); most fades have none,
// and 42, 45, 49 and 54 up to four. A correction takes 1 from the sum, which
// is then one below a multiple of 63.
//
// The AVX2 and AVX-512 blends put each field's pair (a, b) in the two bytes
// of a 16-bit lane, so that one multiply-add of bytes gives the sum. The AVX2
// blend tests the corrections one by one, two instructions each, on a key
// made of a − b and b; the AVX-512 blend looks the limit up by the difference in
// a 64-entry table. SSE2 (which lacks the byte multiply-add) multiplies each
// field by its weight.
//
// Vectors of 8 (SSE2), 16 (AVX2) or 32 (AVX-512BW) pixels; the caller
// blends what is left over and checks the processor's features first.
#pragma once

#include <cstdint>

class Integer_Fade {
public:
    static constexpr int FIELD5 = 32;
    static constexpr int FIELD6 = 64;
    // The most corrections of a fade for one field width (42 has 4 for
    // 6-bit fields); the exhaustive tests would see one more.
    static constexpr int MAX_CORRECTIONS = 4;

    // The weights of fade (1 to 62), and the corrections where the float
    // rule's tables of the fade (a·32 + b for 5-bit fields, a·64 + b for
    // 6-bit ones) are one below the integer rule.
    void prepare(int fade, const uint8_t* float_table5, const uint8_t* float_table6);

#if defined(__x86_64__)
    // Blend the longest run of whole vectors of px pixels of the plug-in's
    // masked run (system) into the live one, both starting at an even
    // pixel; return how many pixels that was.
    int blend_sse2(uint8_t* live, const uint8_t* system, int px) const;
    int blend_avx2(uint8_t* live, const uint8_t* system, int px) const;
    int blend_avx512(uint8_t* live, const uint8_t* system, int px) const;
#endif

    // The integer rule alone, without corrections.
    static int field(int a, int b, int fade);

    struct Correction {
        int16_t difference;  // a − b
        int16_t limit;       // the highest b whose result is one too high
    };
    struct Corrections {
        int count = 0;
        Correction at[MAX_CORRECTIONS] = {};
        // The same as keys for the AVX2 blend: a lane needs the correction
        // when its key key_step·(a − b) + b less offset[k], as an unsigned
        // number, is at most span (see correction_keys()).
        int16_t key_step = 0;
        int16_t offset[MAX_CORRECTIONS] = {};
        int16_t span = 0;
        // The same as a table for the AVX-512 blend: b below
        // below[(a − b) & 63] (0 where there is no correction).
        alignas(64) int16_t below[FIELD6] = {};
    };
    // What the vector code reads.
    struct Rule {
        int16_t weight_a = 63;
        int16_t weight_b = 0;
        Corrections field5, field6;
    };

private:
    static Corrections find_corrections(int fade, const uint8_t* float_table, int values);
    static void correction_keys(Corrections& list, int values);

    Rule rule;
};
