// Draws one text object into a char ARGB canvas (4 bytes a cell: alpha, red,
// green, blue), with FreeType or with the test's stand-in rasteriser.
//
// Geometry. The canvas shows what the renderer's default view shows: a
// camera at distance 2 with a 45° vertical field of view, so the canvas
// spans world y from -kViewHalfHeight to +kViewHalfHeight (2 × tan 22.5° =
// 0.8284) and world x over the same scale times width / height, origin in the
// middle. One world unit is therefore (height / 2) / 0.8284 pixels:
//   anchor x (pixels from the left)  = width / 2 + position x × that scale
//   baseline y (pixels from the top) = height / 2 − position y × that scale,
//                                      rounded down to a whole row
// align 0 puts the pen start (left edge of the text) at the anchor, 1 the
// middle of the text's advance, 2 the end of its advance (right edge).
// Non-finite positions count as 0; positions far off the canvas draw nothing.
//
// The baseline is rounded down, never to the row below its exact place, so
// that a line's descent keeps within the rows its position leaves it: a
// text matrix's canvas is as tall as its tallest cell, and its cells a row
// lower show all of it but the last row (a 17-row canvas puts the baseline
// 13 rows down, and the underscore of size 14 or 15 ends on row 15 of 16).
//
// A line whose descent (the font's descender at the em, rounded up to whole
// pixels) would still pass the canvas's bottom edge is raised until it does
// not, by at most that descent and only as far as the em's top (em − descent
// above the baseline) stays inside the canvas. When the whole line, the
// marks above capitals (the font's ascender) included, fits the canvas, the
// raise ends before they leave it. A line taller than its canvas loses
// those marks first, keeping its underscores and descenders and, while the
// em fits, its capitals. The layouts' sizes need no raise (Jit_GL_Text).
//
// Size. The em is em_y pixels high and em_x pixels wide, as the text object
// derives them from its "size" or "scale" (Jit_GL_Text). An em of 0 or less
// (or not a number) draws nothing; otherwise it is clamped to 1..256 pixels.
//
// Ink. Each pixel mixes the colour into the canvas by glyph coverage × colour
// alpha; the alpha byte becomes the larger of its old value and that mix.
// Colour components are clamped to 0..1 and converted to bytes by 255 × value,
// truncated (colour_byte). Glyphs are clipped to the canvas; code points below
// U+0020 and from U+007F to U+009F are not drawn and do not advance.
//
// The stand-in rasteriser receives the canvas, the text ("" when none), the
// colour and position as stored (non-finite values already 0), the align as
// set and size_px = em_y as derived, not clamped: it decides itself what to do
// with sizes such as 0 or 1e6.
#pragma once

#include <cstdint>
#include <mutex>

#include "host_driver.h"
#include "jit_font_cache.h"

struct Jit_Canvas {
    unsigned char* argb;
    long width, height, rowbytes;
};

struct Jit_Text_Params {
    const char* text;
    float position[3];
    float color[4];
    long align;
    symbol* font;
    symbol* face;
    double em_x, em_y;  // pixels
};

class Jit_Text_Painter {
public:
    static constexpr double kViewHalfHeight = 0.82842712474619009760;

    static Jit_Text_Painter& instance();

    // Null restores FreeType. The rasteriser is called with the registry's
    // lock held: it may draw and may replace itself, but must not create or
    // free objects of the extension.
    void set_rasteriser(host_text_rasteriser rasteriser, void* ctx);
    void paint(const Jit_Canvas& canvas, const Jit_Text_Params& text);

    static unsigned char colour_byte(float value);
    static double anchor_x(const Jit_Canvas& canvas, float x);
    static double baseline_y(const Jit_Canvas& canvas, float y);

private:
    struct Ink {
        unsigned red, green, blue, alpha;
    };

    Jit_Text_Painter() = default;
    void paint_glyphs(const Jit_Canvas& canvas, const Jit_Text_Params& text);
    static long em_26_6(double em_px);
    static int64_t fitted_baseline(const Jit_Canvas& canvas, int64_t baseline, long em_y, int descent);
    static int64_t advance_of(Jit_Font_Cache& fonts, int style, long em_x, long em_y, const char* text);
    static void blit(const Jit_Canvas& canvas, const Jit_Glyph& glyph, int64_t x, int64_t y, const Ink& ink);

    std::mutex mutex_;
    host_text_rasteriser rasteriser_ = nullptr;
    void* rasteriser_ctx_ = nullptr;
};
