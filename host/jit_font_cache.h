// Fonts and glyph bitmaps for the text objects.
//
// Font names are those of the original platform; they map to the DejaVu
// fonts found through fontconfig: names starting with "Courier", "Menlo" or
// "Monaco", or containing "Mono", to DejaVu Sans Mono, any other name
// (unknown ones too) to DejaVu Sans. "bold" (also "Demi Bold") in the name or
// the face selects the bold face, "italic" or "oblique" the oblique one
// (letter case does not matter).
//
// Each of the eight faces (two families × bold × oblique) is looked up and
// opened once; each (font, face) name pair is resolved once; each glyph is
// rendered once per face, em size and code point. A warm draw therefore makes
// no fontconfig query and no allocation. The glyph cache is bounded: when it
// would pass its limits it is emptied and fills again.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <mutex>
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
    static constexpr int kStyles = 8;  // bit 2 mono, bit 1 bold, bit 0 oblique
    static constexpr long kMinEm = 1 * 64, kMaxEm = 256 * 64;  // 26.6 pixels

    static Jit_Font_Cache& instance();

    // Held by the caller around style() and glyph() and while it uses a glyph.
    std::mutex& mutex() { return mutex_; }

    // The loaded style for these names (falling back to regular DejaVu Sans),
    // or -1 when no font can be loaded at all.
    int style(symbol* font, symbol* face);
    // The glyph of a code point in a style at an em size (26.6 pixels, within
    // kMinEm..kMaxEm), or null. Valid until the next call of glyph().
    const Jit_Glyph* glyph(int style, long em_x, long em_y, char32_t code_point);

    // How far a line of the style reaches below its baseline at an em height
    // (26.6 pixels), in whole pixels rounded up: the font's descender, which
    // the descenders and the underscore keep within. 0 for no font.
    int descent(int style, long em_y);

    // The style bits a font name and face select (no lookup).
    static int style_bits(const char* font, const char* face);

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

    Jit_Font_Cache();
    FT_Face face(int style);
    FT_Face open_face(int style);
    bool render(FT_Face f, long em_x, long em_y, char32_t code_point, Jit_Glyph* out);

    std::mutex mutex_;
    FT_Library library_ = nullptr;
    FT_Face faces_[kStyles] = {};
    bool tried_[kStyles] = {};
    std::unordered_map<Name_Pair, int, Name_Pair_Hash> styles_;
    std::unordered_map<uint64_t, Jit_Glyph> glyphs_;
    size_t glyph_bytes_ = 0;
};
