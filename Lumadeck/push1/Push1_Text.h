// One block of a Push 1 line split into the text the font draws and the
// control codes painted as glyphs: a code below 32 is a glyph and a blank
// in the text, 32 to 127 are characters as they are (127 is drawn as
// nothing, but it is no blank), 128 and up are blanks without a glyph.
// Both ways a line arrives split it here: display sysex (Push1_Sysex) and
// the text a cell draws (Text_Matrix::draw_text, for line pairs and the
// half-width cells). Fixed storage: splitting allocates nothing.
#pragma once

#include <cstddef>

#include "push1/Push1_Layout.h"

class Push1_Text {
public:
    static constexpr unsigned char NO_CODE = 0xFF;  // a position without a control code

    Push1_Text() = default;
    // The first characters of a text, up to a block.
    explicit Push1_Text(const char* text);

    // Adds a character code; false when the block is full.
    bool add(unsigned char code);

    const char* text() const { return text_; }
    size_t size() const { return size_; }
    // The control code at a position, or NO_CODE.
    unsigned char code(int index) const;

    static bool is_glyph(unsigned char code) { return code < FIRST_CHARACTER; }
    static bool is_character(unsigned char code) { return code >= FIRST_CHARACTER && code <= LAST_CHARACTER; }

private:
    static constexpr unsigned char FIRST_CHARACTER = 32, LAST_CHARACTER = 127;

    char text_[Push1_Layout::BLOCK_CHARS + 1] = {};
    unsigned char codes_[Push1_Layout::BLOCK_CHARS] = {};
    size_t size_ = 0;
};
