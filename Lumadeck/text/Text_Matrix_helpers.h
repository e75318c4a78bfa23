#pragma once

// Constants, host symbols and pixel helpers shared by the text
// matrix's source files (layout and drawing, bars and fill, move and dump,
// highlights and pulse). Internal to the text matrix: no other part includes it.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "text/Text_Matrix.h"
#include "Jit_Matrix.h"
#include "Push2_Frame.h"
#include "jit_host.h"

namespace text_matrix_helpers {

// The names the host's render and text objects know, interned once (the
// char matrix they draw into is made and read through Jit_Matrix).
struct Jit_Symbols {
    symbol* position = gensym("position");
    symbol* font = gensym("font");
    symbol* face = gensym("face");
    symbol* color = gensym("color");
    symbol* align = gensym("align");
    symbol* size = gensym("size");
    symbol* scale = gensym("scale");
    symbol* erase = gensym("erase");
    symbol* erase_color = gensym("erase_color");
    symbol* text = gensym("text");
    symbol* drawclients = gensym("drawclients");
    symbol* swap = gensym("swap");
    symbol* jit_gl_render = gensym("jit_gl_render");
    symbol* drawto = gensym("drawto");
    symbol* jit_gl_text = gensym("jit_gl_text");
    symbol* jit_gl_text3d = gensym("jit_gl_text3d");
    symbol* courier_new = gensym("Courier New");
    symbol* bold = gensym("bold");
};

inline const Jit_Symbols& syms() {
    static const Jit_Symbols s;
    return s;
}

constexpr int W = Push2_Frame::WIDTH;
constexpr int H = Push2_Frame::HEIGHT;
constexpr int PLANES = int(Jit_Matrix::CHAR_PLANES);  // the char matrix: alpha, red, green, blue
constexpr float TEXT_SCALE_UNIT = 9.0f;
constexpr float P1_POSITION_X = -4.5f, POSITION_Y = -0.5f;
// Pixel geometry beyond this is refused: it cannot show on the display and
// would only overflow the arithmetic.
constexpr int32_t MAX_EXTENT = 1 << 16;
// The pixels of all cells together, which their caches and the char matrix
// hold: a grid may reach far past the display, but never ask for more
// memory than about a hundred displays' worth.
constexpr int64_t MAX_GRID_PIXELS = int64_t(1) << 24;
constexpr float P1_AMBER[4] = {1.0f, 0.6f, 0.0f, 1.0f};
constexpr int P1_ALIGN = 0, P1_SIZE = 20;
constexpr double GROUP_TAIL = 0.8;    // connectors end in black after this share of the end cell
constexpr int HIGHLIGHT_SIDE = 3;     // thickness of the highlight rectangles' sides
constexpr float PULSE_RISE = 0.25f, PULSE_FALL = 0.1f, PULSE_MIN = 0.4f, PULSE_MAX = 1.0f;
constexpr double PULSE_FLOOR = 0.4;   // the falling intensity is compared in double precision
constexpr int32_t VALUE_MASK = 0xFFFF;

inline int32_t round_up_4(int32_t w) {
    return w > 0 && w % 4 != 0 ? w - w % 4 + 4 : w;
}

inline float unit(float v) {
    if (!(v > 0.0f)) return 0.0f;  // NaN too
    return v > 1.0f ? 1.0f : v;
}

inline double luminance(const float* c) {
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
}

// A colour value's pixel: its high byte comes first in the buffer.
inline void value_pixel(int32_t value, uint8_t px[2]) {
    px[0] = uint8_t((value >> 8) & 0xFF);
    px[1] = uint8_t(value & 0xFF);
}

inline void put_value(uint8_t* buf, int x, int y, int32_t value) {
    value_pixel(value, buf + Push2_Frame::offset(x, y));
}

inline void put_clipped(uint8_t* buf, int64_t x, int64_t y, int32_t value) {
    if (x >= 0 && x < W && y >= 0 && y < H) put_value(buf, int(x), int(y), value);
}

inline void copy_pixel(const uint8_t* from, uint8_t* to) {
    to[0] = from[0];
    to[1] = from[1];
}

inline int64_t clamp64(int64_t v, int64_t lo, int64_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// A bar position in pixels: truncated toward zero and clamped to just
// outside the cell on either side, which keeps every comparison with a
// column of the cell as it was.
inline int64_t bar_px(double v, int64_t width) {
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    if (v < -1.0) return -1;
    if (v > double(width + 1)) return width + 1;
    return int64_t(v);
}

inline symbol* cached_symbol(symbol*& slot, const std::string& text) {
    if (!slot || std::strcmp(slot->s_name, text.c_str()) != 0) slot = gensym(text.c_str());
    return slot;
}

inline long elapsed_ms(std::chrono::steady_clock::time_point since) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

}  // namespace text_matrix_helpers
