// One app's viewport as the compositor uses it for one transfer: read once
// from the record (another process may change it meanwhile) and limited so
// that no line is read or written outside its 960 pixels, whatever the
// record holds. For a viewport within the display it is the viewport as set.
#pragma once

#include <cstdint>

#include "Push2_Frame.h"
#include "Shared_Record.h"

struct Clamped_Viewport {
    bool shown = false;
    int x = 0;   // even, 0 to 960
    int xo = 0;  // even, 0 to 960
    int px = 0;  // pixels per line, so that x + px and xo + px stay within 960
    int64_t y = 0;
    int64_t line_end = 0;  // first line below the viewport, at most 160
    int64_t yo = 0;
    uint16_t chroma = Record_Value::NO_CHROMA;
    int fade = Record_Value::NO_FADE;  // -1 to 63

    static Clamped_Viewport from(const zem_viewport& v);

    int bytes() const { return 2 * px; }
    // The source row shown on display line L, or -1 when L is outside the
    // viewport or the row outside the frame.
    int source_row(int64_t line) const {
        if (line < y || line >= line_end) return -1;
        const int64_t row = yo + (line - y);
        return row >= 0 && row < Push2_Frame::HEIGHT ? int(row) : -1;
    }
    // Plain copies move masked bytes as they are; fade 63 without a key
    // leaves the display process's picture alone.
    bool plain() const { return chroma == Record_Value::NO_CHROMA; }
    bool copies() const { return plain() && fade <= 0; }
    bool leaves() const { return plain() && fade == Record_Value::FADE_FULL; }
};
