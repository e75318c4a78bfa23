// Rows of alpha, red, green, blue pixels into display pixels, at every
// length from none to past the widest vector step, so that each step width
// and the pixels left over after it are met: every pixel as the display
// wants it, and nothing written past the row. Runs of one colour, alone and
// in rows of a frame, at every length from none past a few doublings of the
// copied run and at a whole display row: every pixel of the run in its two
// bytes, and nothing written around the runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Pixel_Row.h"
#include "Push2_Frame.h"

namespace {

struct Colour {
    uint8_t a, r, g, b;
    uint16_t expected;  // red in bits 0-4, green 5-10, blue 11-15
};
const Colour COLOURS[] = {
    {0x55, 0xFF, 0x00, 0x00, 0x001F}, {0x00, 0x00, 0xFF, 0x00, 0x07E0}, {0xFF, 0x00, 0x00, 0xFF, 0xF800},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFFFF}, {0x12, 0x80, 0x40, 0x20, 0x2210}, {0xFF, 0x07, 0x03, 0x07, 0x0000},
    {0x00, 0x08, 0x04, 0x08, 0x0821}, {0xAA, 0xF0, 0x0C, 0xC3, 0xC07E},
};
constexpr size_t COLOUR_COUNT = sizeof COLOURS / sizeof COLOURS[0];
constexpr int LONGEST = 70;  // several of the widest steps, and every remainder after them
constexpr uint8_t GUARD = 0xAB;

TEST(Pixel_Row, EveryLengthConvertsEachPixelAndStopsAtTheRowEnd) {
    for (int n = 0; n <= LONGEST; ++n) {
        std::vector<uint8_t> argb(size_t(n) * 4);
        for (int i = 0; i < n; ++i) {
            const Colour& c = COLOURS[size_t(i + n) % COLOUR_COUNT];
            argb[size_t(i) * 4 + 0] = c.a, argb[size_t(i) * 4 + 1] = c.r;
            argb[size_t(i) * 4 + 2] = c.g, argb[size_t(i) * 4 + 3] = c.b;
        }
        std::vector<uint8_t> out(size_t(n) * 2 + 8, GUARD);
        Pixel_Row::from_argb(argb.data(), out.data(), n);
        for (int i = 0; i < n; ++i) {
            const uint16_t got = uint16_t(out[size_t(i) * 2] | out[size_t(i) * 2 + 1] << 8);
            ASSERT_EQ(got, COLOURS[size_t(i + n) % COLOUR_COUNT].expected) << "length " << n << ", pixel " << i;
        }
        for (size_t k = size_t(n) * 2; k < out.size(); ++k) ASSERT_EQ(out[k], GUARD) << "length " << n;
    }
}

// Each pixel of a filled run, and the guard bytes around and between runs.
void expect_runs(const std::vector<uint8_t>& buf, size_t stride, int64_t rows, int64_t n, const uint8_t px[2]) {
    for (size_t k = 0; k < buf.size(); ++k) {
        const size_t row = k / stride, col = k % stride;
        const bool in_run = int64_t(row) < rows && col < size_t(n) * 2;
        const uint8_t want = in_run ? px[col % 2] : GUARD;
        ASSERT_EQ(buf[k], want) << "length " << n << ", rows " << rows << ", byte " << k;
    }
}

TEST(Pixel_Row, FillsEveryPixelOfEachRunAndNothingAroundIt) {
    const uint8_t px[2] = {0x12, 0xF8};
    const int64_t widest = Push2_Frame::WIDTH;
    const std::vector<int64_t> lengths = [&] {
        std::vector<int64_t> all;
        for (int64_t n = 0; n <= LONGEST; ++n) all.push_back(n);
        for (int64_t n : {widest - 1, widest}) all.push_back(n);
        return all;
    }();
    for (int64_t n : lengths) {
        const size_t stride = size_t(n) * 2 + 6;  // a gap between rows, as the frame's filler
        for (int64_t rows : {0, 1, 3}) {
            std::vector<uint8_t> buf(stride * 4, GUARD);
            Pixel_Row::fill_rows(buf.data(), stride, rows, px, n);
            expect_runs(buf, stride, rows, n, px);
        }
        std::vector<uint8_t> one(stride, GUARD);
        Pixel_Row::fill(one.data(), px, n);
        expect_runs(one, stride, 1, n, px);
    }
}

}  // namespace
