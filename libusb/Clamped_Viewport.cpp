/*
 * Copies a viewport field by field, snapping both x offsets to even pixels within the line and
 * limiting the width and line range to the frame.
 */
#include "Clamped_Viewport.h"

#include <algorithm>


namespace {

// Even, so that byte offsets stay on the mask's 4-byte period.
int even_within_line(int32_t value) {
    return std::clamp<int32_t>(value, 0, Push2_Frame::WIDTH) & ~1;
}

}  // namespace

Clamped_Viewport Clamped_Viewport::from(const zem_viewport& v) {
    Clamped_Viewport c;
    c.shown = v.show != 0;
    c.x = even_within_line(v.x);
    c.xo = even_within_line(v.x_offs);
    // w 100 at x 900 gives 60 pixels, and a negative width gives 0.
    c.px = std::max(0, std::min({int(v.w), Push2_Frame::WIDTH - c.x, Push2_Frame::WIDTH - c.xo}));
    c.y = v.y;
    c.line_end = std::min<int64_t>(int64_t(v.y) + v.h, Push2_Frame::HEIGHT);
    c.yo = v.y_offs;
    c.chroma = v.chroma;
    c.fade = std::clamp<int32_t>(v.fade, Record_Value::NO_FADE, Record_Value::FADE_FULL);
    return c;
}
