// Fonts and glyph bitmaps for the text objects.
//
// A font name is resolved by fontconfig: the named family, with the weight
// and slant that the words of the name and of the face give ("Bold", also
// "Demi Bold", selects bold; "Italic" or "Oblique" the slanted face; letter
// case does not matter; those words are not part of the family's name).
// fontconfig's own substitutions apply, so "Courier New" gets Liberation
// Mono, which has its widths, "Arial" gets Liberation Sans, and an installed
// family is used as it is. A family fontconfig does not know is answered
// with its default, the face it gives "sans-serif": such a name keeps the
// rule of the platform's names, by its words: names starting with
// "Courier", "Menlo" or "Monaco", or containing "Mono", get DejaVu Sans
// Mono, any other name DejaVu Sans.
//
// Each (font, face) name pair is resolved once; each font file is opened
// once; each glyph is rendered once per face, em size and code point. A
// warm draw therefore makes no fontconfig query and no allocation. The
// glyph cache is bounded: when it would pass its limits it is emptied and
// fills again.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "max_host.h"

struct Jit_Glyph {
    long advance = 0;         // pen advance, 26.6 pixels
    int left = 0, top = 0;    // bitmap origin: columns right of the pen, rows above the baseline
    int width = 0, rows = 0;
    std::vector<unsigned char> coverage;  // rows × width, 0..255
};

class Jit_Font_Cache {
public:
    static constexpr int kMaxFaces = 64;  // font files opened at most
    static constexpr long kMinEm = 1 * 64, kMaxEm = 256 * 64;  // 26.6 pixels

    static Jit_Font_Cache& instance();

    // Held by the caller around style() and glyph() and while it uses a glyph.
    std::mutex& mutex() { return mutex_; }

    // The loaded face for these names (falling back to regular DejaVu
    // Sans), or -1 when no font can be loaded at all.
    int style(symbol* font, symbol* face);
    // The glyph of a code point in a face at an em size (26.6 pixels, within
    // kMinEm..kMaxEm), or null. Valid until the next call of glyph().
    const Jit_Glyph* glyph(int style, long em_x, long em_y, char32_t code_point);

    // How far a line of the face reaches below its baseline at an em height
    // (26.6 pixels), in whole pixels rounded up: the font's descender, which
    // the descenders and the underscore keep within. 0 for no font.
    int descent(int style, long em_y);

private:
    static constexpr size_t kMaxGlyphs = 4096;
    static constexpr size_t kMaxGlyphBytes = 8u << 20;
    static constexpr size_t kMaxNamePairs = 1024;

    struct Name_Pair {
        symbol* font;
        symbol* face;
        bool operator==(const Name_Pair& o) const { return font == o.font && face == o.face; }
    };
    struct Name_Pair_Hash {
        size_t operator()(const Name_Pair& k) const {
            return std::hash<const void*>()(k.font) * 31 + std::hash<const void*>()(k.face);
        }
    };
    // A font file as fontconfig names it.
    struct Font_File {
        std::string path;
        int index = 0;
        bool operator==(const Font_File& o) const { return path == o.path && index == o.index; }
    };

    Jit_Font_Cache();
    int resolve(const char* font, const char* face);
    static bool match(const char* family, bool bold, bool oblique, Font_File* out);
    int open(const Font_File& file);
    bool render(FT_Face f, long em_x, long em_y, char32_t code_point, Jit_Glyph* out);
    FT_Face face_at(int style) const;

    std::mutex mutex_;
    FT_Library library_ = nullptr;
    std::vector<Font_File> files_;  // parallel to faces_
    std::vector<FT_Face> faces_;
    std::unordered_map<Name_Pair, int, Name_Pair_Hash> styles_;
    std::unordered_map<uint64_t, Jit_Glyph> glyphs_;
    size_t glyph_bytes_ = 0;
};
