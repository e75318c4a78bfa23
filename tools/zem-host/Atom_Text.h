// Atoms as script words, both ways. Reading follows the host's own parser:
// an integer is a long, a decimal number a float, anything else a symbol;
// a literal (quoted or escaped) word is always a symbol. Writing gives the
// word that reads back as the same atom, so printed messages can be pasted
// into a script.
#pragma once

#include <string>

#include "max_host.h"

class Atom_Text {
public:
    static atom from_word(const std::string& text, bool literal);

    // long: decimal; float: up to 6 significant digits, always with a '.'
    // or an exponent; symbol: as it is, or in double quotes (with '"' and
    // '\' escaped) when it is empty, holds a blank, quote or backslash,
    // starts with '#' or would read as a number.
    static std::string to_word(const atom& a);
    // The atoms as words separated by single blanks.
    static std::string to_words(long ac, const atom* av);

private:
    static std::string float_word(double f);
    static std::string symbol_word(const char* name);
};
