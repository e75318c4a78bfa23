// The fade blend of one pixel field between the plug-in's picture (a) and the
// display process's picture (b): a + (b - a) / 63 × fade, in single precision,
// step by step in that order, truncated toward zero. The plug-in's fade steps
// were tuned against exactly these values, so the arithmetic must not be
// fused or reordered: this file is built with -ffp-contract=off -fno-fast-math.
//
// Runs of pixels are blended 32 (AVX-512BW), 16 (AVX2) or 8 (SSE2) at a time
// in 16-bit integers by Integer_Fade, which gives the same bits at a third of
// the cost; the few pixels left over use tables computed once per fade value
// (32 × 32 for the 5-bit red and blue fields, 64 × 64 for the 6-bit green
// field), three look-ups a pixel. The same single-precision operations in
// vector registers (AVX2 and SSE2), which round each operation exactly as
// the scalar code does, stay as the reference the integer blend is measured
// and checked against.
#pragma once

#include <cstdint>

#include "Integer_Fade.h"

class Fade_Table {
public:
    // The integer blend at the widest vectors the processor has or at no
    // more than a given width, the float blend, or tables only (the choices
    // beside the widest exist so that tests and benchmarks can check each way
    // against the others). A width the processor lacks falls to the next one.
    enum class Vectors { widest, avx512, avx2, sse2, float_avx2, float_sse2, none };

    static constexpr int FIELD5 = Integer_Fade::FIELD5;
    static constexpr int FIELD6 = Integer_Fade::FIELD6;

    // Whether the processor has the vectors a choice names.
    static bool available(Vectors vectors);

    // The blend of one field, as the tables hold it.
    static int field(int a, int b, int fade);

    // Fills the tables and the integer blend's rule for fade (1 to 62);
    // nothing when they already hold it.
    void prepare(int fade);
    // Blends px pixels of the plug-in's run into the live run, both masked
    // and starting at an even pixel; the system run is only read. prepare()
    // must have been called for the fade.
    void blend_masked_run(uint8_t* live, const uint8_t* system, int px, Vectors vectors = Vectors::widest) const;
    // Both pixels unmasked; the result too.
    uint16_t blend(uint16_t system, uint16_t live) const {
        const int red = t5[(system & 0x1F) * FIELD5 + (live & 0x1F)];
        const int green = t6[((system >> 5) & 0x3F) * FIELD6 + ((live >> 5) & 0x3F)];
        const int blue = t5[(system >> 11) * FIELD5 + (live >> 11)];
        return uint16_t(red | green << 5 | blue << 11);
    }

private:
    // The mask of pixel p of a run that starts at an even pixel.
    static uint16_t pixel_mask(int p);
#if defined(__x86_64__)
    // Each blends the pixels of whole vectors and returns how many.
    int blend_integer(uint8_t* live, const uint8_t* system, int px, Vectors vectors) const;
    int blend_float(uint8_t* live, const uint8_t* system, int px, Vectors vectors) const;
#endif

    int prepared = -1;
    Integer_Fade integer;
    uint8_t t5[FIELD5 * FIELD5] = {};
    uint8_t t6[FIELD6 * FIELD6] = {};
};
