// Rows of display pixels made from pixels of alpha, red, green and blue
// bytes, as matrices and the text rasteriser hold them: the one conversion
// that every matrix frame and every drawn text cell passes through, so it
// works on whole rows, many pixels a step. The display library's drawing
// code (the instance's matrix conversion, the text matrix) calls it; so do
// its fills of one colour, which every empty cell and cleared area passes
// through.
#pragma once

#include <cstddef>
#include <cstdint>

class Pixel_Row {
public:
    // n pixels of 4 bytes (alpha, red, green, blue) into n display pixels of
    // 2 bytes, low byte first: the top 5 bits of red, 6 of green and 5 of
    // blue, from the lowest bit up. No alignment is needed; the rows must not
    // overlap.
    static void from_argb(const uint8_t* argb, uint8_t* out, int n);

    // n pixels of one colour, given as its two bytes in buffer order. No
    // alignment is needed; pixel must not lie in the run.
    static void fill(uint8_t* out, const uint8_t pixel[2], int64_t n);
    // The same run in each of rows rows, stride bytes apart (a display
    // frame's rows are Push2_Frame::LINE_BYTES apart).
    static void fill_rows(uint8_t* out, size_t stride, int64_t rows, const uint8_t pixel[2], int64_t n);
};
