// Rows of display pixels made from pixels of alpha, red, green and blue
// bytes, as matrices and the text rasteriser hold them: the one conversion
// that every matrix frame and every drawn text cell passes through, so it
// works on whole rows, many pixels a step. The display library's drawing
// code (the instance's matrix conversion, the text matrix) calls it.
#pragma once

#include <cstdint>

class Pixel_Row {
public:
    // n pixels of 4 bytes (alpha, red, green, blue) into n display pixels of
    // 2 bytes, low byte first: the top 5 bits of red, 6 of green and 5 of
    // blue, from the lowest bit up. No alignment is needed; the rows must not
    // overlap.
    static void from_argb(const uint8_t* argb, uint8_t* out, int n);
};
