/*
 * Decodes one code point per call from the cursor p_, which moves past the bytes it accepts. ASCII
 * passes through, lead bytes C2 to F4 start two- to four-byte sequences, and any other byte is
 * consumed and gives U+FFFD.
 */
#include "jit_utf8_reader.h"

namespace {

bool in(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

}  // namespace

bool Jit_Utf8_Reader::next(char32_t* code_point) {
    unsigned char b0 = *p_;
    if (!b0) return false;
    ++p_;
    if (b0 < 0x80) {
        *code_point = b0;
        return true;
    }
    int more;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    char32_t cp;
    if (in(b0, 0xC2, 0xDF)) { more = 1; cp = b0 & 0x1F; }
    else if (in(b0, 0xE0, 0xEF)) {
        more = 2; cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;        // overlong
        if (b0 == 0xED) hi = 0x9F;        // surrogates
    } else if (in(b0, 0xF0, 0xF4)) {
        more = 3; cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;        // overlong
        if (b0 == 0xF4) hi = 0x8F;        // beyond U+10FFFF
    } else {
        *code_point = kReplacement;
        return true;
    }
    for (int i = 0; i < more; ++i) {
        unsigned char b = *p_;
        // A rejected byte is left unread, so the next call takes it as a lead byte: E2 41 gives
        // U+FFFD, then 'A'.
        if (!(i == 0 ? in(b, lo, hi) : in(b, 0x80, 0xBF))) {  // the terminator fails here too
            *code_point = kReplacement;
            return true;
        }
        cp = (cp << 6) | (b & 0x3F);
        ++p_;
    }
    *code_point = cp;
    return true;
}
