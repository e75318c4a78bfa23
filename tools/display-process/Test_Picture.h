// The moving picture the stand-in display process sends, easy to recognise
// in a captured frame: a horizontal gradient from blue at the left edge to
// red at the right edge (the same on every line), with a white vertical bar
// BAR_WIDTH pixels wide whose left edge moves BAR_STEP pixels to the right
// with every frame and wraps at the right edge: frame n has its bar at
// x = (n × BAR_STEP) mod 960.
//
// Pixels are drawn straight into the masked wire form; the filler bytes at
// the end of each line are 0 before masking, as in every frame sent.
#pragma once

#include <cstdint>

#include "Push2_Frame.h"

class Test_Picture {
public:
    static constexpr int BAR_WIDTH = 16;
    static constexpr int BAR_STEP = 4;
    static constexpr uint16_t WHITE = 0xFFFF;

    Test_Picture();
    // The unmasked pixel at x of every line outside the bar.
    static uint16_t gradient(int x);
    static int bar_left(uint64_t frame);
    // The masked pixel block of frame number `frame`.
    void draw(uint64_t frame, uint8_t* block) const;

private:
    uint8_t masked_line[Push2_Frame::LINE_BYTES];
    uint8_t masked_bar[BAR_WIDTH * Push2_Frame::BYTES_PER_PIXEL];
};
