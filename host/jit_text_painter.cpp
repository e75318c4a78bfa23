#include "jit_text_painter.h"

#include <algorithm>
#include <cmath>

#include "jit_utf8_reader.h"

namespace {

// Pixel coordinates are kept within this bound, so that any position,
// however far off, turns into a pen position without overflow.
constexpr double kPixelBound = 1e7;

double bounded(double px) { return std::max(-kPixelBound, std::min(kPixelBound, px)); }
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// DEL and the C1 controls are characters of the 8-bit sets that senders use
// (a Push 1 line carries DEL as a character): they show no ink but keep
// their place, as a space does, so that the characters after them stay on
// their grid. The C0 controls (tab, line ends) take no place.
bool keeps_place(char32_t cp) { return cp >= 0x7F && cp <= 0x9F; }

// The glyph a character is drawn with, or null where it takes no place.
const Jit_Glyph* glyph_of(Jit_Font_Cache& fonts, int style, long em_x, long em_y, char32_t cp) {
    if (cp < 0x20) return nullptr;
    if (keeps_place(cp)) cp = U' ';
    return fonts.glyph(style, em_x, em_y, cp);
}

int64_t floor_div64(int64_t a) { return a >= 0 ? a / 64 : -((-a + 63) / 64); }

}  // namespace

Jit_Text_Painter& Jit_Text_Painter::instance() {
    static Jit_Text_Painter* painter = new Jit_Text_Painter;
    return *painter;
}

void Jit_Text_Painter::set_rasteriser(host_text_rasteriser rasteriser, void* ctx) {
    std::lock_guard<std::mutex> guard(mutex_);
    rasteriser_ = rasteriser;
    rasteriser_ctx_ = ctx;
}

unsigned char Jit_Text_Painter::colour_byte(float value) {
    if (!(value > 0.0f)) return 0;  // NaN too
    if (value >= 1.0f) return 255;
    return static_cast<unsigned char>(static_cast<double>(value) * 255.0);
}

double Jit_Text_Painter::anchor_x(const Jit_Canvas& canvas, float x) {
    double scale = (canvas.height / 2.0) / kViewHalfHeight;
    return bounded(canvas.width / 2.0 + finite_or_zero(x) * scale);
}

double Jit_Text_Painter::baseline_y(const Jit_Canvas& canvas, float y) {
    double scale = (canvas.height / 2.0) / kViewHalfHeight;
    return std::floor(bounded(canvas.height / 2.0 - finite_or_zero(y) * scale));
}

long Jit_Text_Painter::em_26_6(double em_px) {
    if (!(em_px > 0.0)) return 0;  // NaN too
    double em = std::min(em_px * 64.0, static_cast<double>(Jit_Font_Cache::kMaxEm));
    return std::max(std::lround(em), Jit_Font_Cache::kMinEm);
}

void Jit_Text_Painter::paint(const Jit_Canvas& canvas, const Jit_Text_Params& text) {
    host_text_rasteriser rasteriser;
    void* ctx;
    {
        // The hook runs outside this lock, so that it may replace itself.
        std::lock_guard<std::mutex> guard(mutex_);
        rasteriser = rasteriser_;
        ctx = rasteriser_ctx_;
    }
    if (rasteriser) {
        rasteriser(ctx, canvas.argb, canvas.width, canvas.height, canvas.rowbytes, text.text ? text.text : "",
                   text.color, text.align, text.em_y, text.position);
        return;
    }
    paint_glyphs(canvas, text);
}

// A cell's text sits low in its canvas: at a size too large for the canvas
// its descent would hang below the bottom edge, and underscores and
// descenders would be cut away. Such a line is raised by what hangs over,
// by no more than its descent (a baseline far below the canvas stays there)
// and only while the em's top stays inside the canvas. A raise by what
// hangs over never pushes out the marks above capitals of a line that fits
// the canvas; of a taller line they are what goes.
int64_t Jit_Text_Painter::fitted_baseline(const Jit_Canvas& canvas, int64_t baseline, long em_y, int descent) {
    const int64_t over = baseline + descent - canvas.height;
    if (over <= 0) return baseline;
    const int64_t ascent = static_cast<int64_t>(std::ceil(em_y / 64.0)) - descent;  // of the em, above the baseline
    const int64_t room = std::max<int64_t>(0, baseline - ascent);
    return baseline - std::min<int64_t>({over, descent, room});
}

int64_t Jit_Text_Painter::advance_of(Jit_Font_Cache& fonts, int style, long em_x, long em_y, const char* text) {
    int64_t total = 0;
    Jit_Utf8_Reader reader(text);
    char32_t cp;
    while (reader.next(&cp)) {
        if (const Jit_Glyph* g = glyph_of(fonts, style, em_x, em_y, cp)) total += g->advance;
    }
    return total;
}

void Jit_Text_Painter::paint_glyphs(const Jit_Canvas& canvas, const Jit_Text_Params& text) {
    long em_x = em_26_6(text.em_x), em_y = em_26_6(text.em_y);
    if (!em_x || !em_y || !text.text || !*text.text || !canvas.argb) return;
    Jit_Font_Cache& fonts = Jit_Font_Cache::instance();
    std::lock_guard<std::mutex> guard(fonts.mutex());
    int style = fonts.style(text.font, text.face);
    if (style < 0) return;
    long align = std::max(0L, std::min(2L, text.align));
    int64_t pen = std::llround(anchor_x(canvas, text.position[0]) * 64.0);
    if (align) {
        int64_t total = advance_of(fonts, style, em_x, em_y, text.text);
        pen -= align == 1 ? total / 2 : total;
    }
    int64_t baseline = fitted_baseline(canvas, static_cast<int64_t>(baseline_y(canvas, text.position[1])), em_y,
                                       fonts.descent(style, em_y));
    Ink ink{colour_byte(text.color[0]), colour_byte(text.color[1]), colour_byte(text.color[2]),
            colour_byte(text.color[3])};
    Jit_Utf8_Reader reader(text.text);
    char32_t cp;
    while (reader.next(&cp)) {
        int64_t pen_px = floor_div64(pen + 32);
        if (pen_px > canvas.width + Jit_Font_Cache::kMaxEm / 64) break;  // pens only move right
        const Jit_Glyph* g = glyph_of(fonts, style, em_x, em_y, cp);
        if (!g) continue;
        blit(canvas, *g, pen_px + g->left, baseline - g->top, ink);
        pen += g->advance;
    }
}

void Jit_Text_Painter::blit(const Jit_Canvas& canvas, const Jit_Glyph& glyph, int64_t x, int64_t y, const Ink& ink) {
    int64_t r0 = std::max<int64_t>(0, -y), r1 = std::min<int64_t>(glyph.rows, canvas.height - y);
    int64_t c0 = std::max<int64_t>(0, -x), c1 = std::min<int64_t>(glyph.width, canvas.width - x);
    for (int64_t r = r0; r < r1; ++r) {
        const unsigned char* cov = glyph.coverage.data() + r * glyph.width;
        unsigned char* px = canvas.argb + (y + r) * canvas.rowbytes + (x + c0) * 4;
        for (int64_t c = c0; c < c1; ++c, px += 4) {
            unsigned k = (cov[c] * ink.alpha + 127) / 255;
            if (!k) continue;
            px[0] = static_cast<unsigned char>(std::max<unsigned>(px[0], k));
            px[1] = static_cast<unsigned char>((px[1] * (255 - k) + ink.red * k + 127) / 255);
            px[2] = static_cast<unsigned char>((px[2] * (255 - k) + ink.green * k + 127) / 255);
            px[3] = static_cast<unsigned char>((px[3] * (255 - k) + ink.blue * k + 127) / 255);
        }
    }
}
