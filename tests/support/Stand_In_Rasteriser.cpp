/*
 * Stands in for the host's text drawing. The constructor and use register the static draw with
 * host_set_text_rasteriser, passing this object as its context, or a null callback for
 * Text_Ink::FreeType. The destructor registers null again. Each host call goes through draw, which
 * records the request with note and then paints ink columns and the row marker straight into the
 * host's ARGB canvas.
 */
#include "Stand_In_Rasteriser.h"

#include <cmath>
#include <cstdint>

#include "host_driver.h"

namespace {

// Clamps to 0..1, scales to 255 and rounds, so 0.5 gives lround(127.5) = 128. std::fmax returns
// the other argument when one is NaN, so a NaN component becomes 0.
uint8_t to_byte(float v) {
    return uint8_t(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f));
}

}  // namespace

Stand_In_Rasteriser::Stand_In_Rasteriser(Text_Ink ink) : ink(ink) {
    use(ink);
}

Stand_In_Rasteriser::~Stand_In_Rasteriser() {
    host_set_text_rasteriser(nullptr, nullptr);
}

void Stand_In_Rasteriser::use(Text_Ink new_ink) {
    ink = new_ink;
    forget();
    // forget runs before registering, so calls and texts count only what is drawn under the new
    // ink.
    host_set_text_rasteriser(ink == Text_Ink::FreeType ? nullptr : draw, this);
}

void Stand_In_Rasteriser::forget() {
    calls = 0;
    texts.clear();
    text.clear();
    for (float& c : color) c = 0;
    align = 0;
    size_px = 0;
}

void Stand_In_Rasteriser::draw(void* ctx, unsigned char* argb, long width, long height, long rowbytes,
                               const char* text, const float color[4], long align, double size_px,
                               const float* /*position*/) {
    // The context is the pointer given to host_set_text_rasteriser, which is always this object.
    Stand_In_Rasteriser& self = *static_cast<Stand_In_Rasteriser*>(ctx);
    self.note(text, color, align, size_px);
    if (self.ink == Text_Ink::Columns) self.draw_columns(argb, width, height, rowbytes);
    // The marker is painted after the ink. Column 0 is never an ink column, so the two never
    // overlap.
    if (self.row_marker) self.draw_row_marker(argb, height, rowbytes);
}

void Stand_In_Rasteriser::note(const char* asked, const float asked_color[4], long asked_align, double asked_size) {
    ++calls;
    text = asked ? asked : "";
    texts.push_back(text);
    for (int i = 0; i < 4; ++i) color[i] = asked_color[i];
    align = asked_align;
    size_px = asked_size;
}

void Stand_In_Rasteriser::draw_columns(unsigned char* argb, long width, long height, long rowbytes) const {
    const uint8_t ink_argb[4] = {255, to_byte(color[0]), to_byte(color[1]), to_byte(color[2])};
    for (long i = 0; i < long(text.size()); ++i) {
        if (text[size_t(i)] == ' ') continue;
        // Character i covers columns 2 + 4i and 3 + 4i, clipped at width. A blank skips its pair
        // but keeps its slot, so "A B" inks columns 2, 3, 10 and 11. Rows 0 and height - 1 stay as
        // the render erased them.
        for (long c = ink_column(int(i)); c < ink_column(int(i)) + 2 && c < width; ++c)
            for (long r = 1; r < height - 1; ++r)
                for (int p = 0; p < 4; ++p) argb[r * rowbytes + c * 4 + p] = ink_argb[p];
    }
}

void Stand_In_Rasteriser::draw_row_marker(unsigned char* argb, long height, long rowbytes) const {
    for (long r = 0; r < height; ++r) {
        unsigned char* px = argb + r * rowbytes;
        // Bytes go in ARGB order. Row 40 gets red 64 and blue 8.
        px[0] = 255, px[1] = uint8_t((r % 32) * 8), px[2] = 0, px[3] = uint8_t((r / 32) * 8);
    }
}
