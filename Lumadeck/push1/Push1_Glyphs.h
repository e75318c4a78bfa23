// The Push 1 display's control codes 0 to 31 as 5 x 8 dot glyphs (arrows,
// bars, blocks, accented letters), each dot 2 pixels wide and 4 tall, lit
// dots amber and unlit dots black, so that a glyph replaces its whole
// 10 x 32 box. Text_Matrix::render_p1_char places the boxes of its cells.
#pragma once

#include <cstdint>

class Push1_Glyphs {
public:
    static constexpr int COUNT = 32;
    static constexpr int BOX_W = 10, BOX_H = 32;

    static bool has_glyph(unsigned char code) { return code < COUNT; }

    // Character `index` of the cell in column `col` of a matrix with cells
    // `cell_w` wide: its box starts at x = (cell_w + 8) × col + (cell_w /
    // 15 − 3) × index + 11. The Push 1 matrix's 231-pixel cells give blocks
    // 239 pixels apart and a 12-pixel character advance.
    static int64_t box_x(int cell_w, int col, int index);
    // The width the character advance derives from (cell_w / 15).
    static int32_t advance_base(int cell_w) { return cell_w / ADVANCE_DIV; }

    // Paints the glyph of a code below COUNT with its box's top left corner
    // at (x0, y0) into a display buffer; what would lie outside the display
    // is left out.
    static void paint(uint8_t* buf, int64_t x0, int64_t y0, unsigned char code);

private:
    static constexpr int ROWS = 8, COLS = 5;
    static constexpr int DOT_W = 2, DOT_H = 4;
    static constexpr int ADVANCE_DIV = 15, ADVANCE_LESS = 3, FIRST_X = 11;
    // Lit dots: the pixel 0x04DF, first byte 0xDF, second 0x04.
    static constexpr uint8_t INK_FIRST = 0xDF, INK_SECOND = 0x04;
    static const uint8_t table[COUNT][ROWS];
};
