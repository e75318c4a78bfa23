/*
 * Splits character codes into a block's drawable text and its glyph codes, position by position.
 */
#include "push1/Push1_Text.h"

Push1_Text::Push1_Text(const char* text) {
    for (size_t i = 0; text && text[i] && add(static_cast<unsigned char>(text[i])); ++i) {
    }
}

bool Push1_Text::add(unsigned char code) {
    if (size_ >= size_t(Push1_Layout::BLOCK_CHARS)) return false;
    text_[size_] = is_character(code) ? char(code) : ' ';
    codes_[size_] = is_glyph(code) ? code : NO_CODE;
    // Keeps text_ zero-terminated after every add; it holds one byte beyond the block.
    text_[++size_] = '\0';
    return true;
}

unsigned char Push1_Text::code(int index) const {
    return index >= 0 && size_t(index) < size_ ? codes_[index] : NO_CODE;
}
