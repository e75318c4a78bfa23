// Reads code points from UTF-8 text. Each invalid or cut-off sequence gives
// one U+FFFD and reading goes on after its valid prefix, so any byte string
// is read to its end without reading past the terminator.
#pragma once

class Jit_Utf8_Reader {
public:
    static constexpr char32_t kReplacement = 0xFFFD;

    explicit Jit_Utf8_Reader(const char* text) : p_(reinterpret_cast<const unsigned char*>(text ? text : "")) {}
    // False at the end of the text.
    bool next(char32_t* code_point);

private:
    const unsigned char* p_;
};
