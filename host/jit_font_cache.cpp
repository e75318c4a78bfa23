#include "jit_font_cache.h"

#include <fontconfig/fontconfig.h>

#include <cctype>
#include <cmath>
#include <cstring>

#include "jit_log.h"

namespace {

constexpr int kMono = 4, kBold = 2, kOblique = 1;

// Lower-case copy, cut to the buffer.
void lower(const char* in, char* out, size_t size) {
    size_t i = 0;
    for (; in && in[i] && i + 1 < size; ++i) out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(in[i])));
    out[i] = '\0';
}

bool starts_with(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }
bool contains(const char* s, const char* word) { return std::strstr(s, word) != nullptr; }

uint64_t glyph_key(int style, long em_x, long em_y, char32_t cp) {
    // code point 21 bits, em sizes 15 bits each (at most 256 × 64), style 3 bits
    return (static_cast<uint64_t>(style) << 51) | (static_cast<uint64_t>(em_x) << 36) |
           (static_cast<uint64_t>(em_y) << 21) | (cp & 0x1FFFFF);
}

}  // namespace

Jit_Font_Cache& Jit_Font_Cache::instance() {
    // Lives as long as the process, like the faces it has opened.
    static Jit_Font_Cache* cache = new Jit_Font_Cache;
    return *cache;
}

Jit_Font_Cache::Jit_Font_Cache() {
    if (FT_Init_FreeType(&library_)) {
        jit_error("text: cannot start FreeType");
        library_ = nullptr;
    }
}

int Jit_Font_Cache::style_bits(const char* font, const char* face) {
    char f[256], s[256];
    lower(font, f, sizeof f);
    lower(face, s, sizeof s);
    int bits = 0;
    if (starts_with(f, "courier") || starts_with(f, "menlo") || starts_with(f, "monaco") || contains(f, "mono"))
        bits |= kMono;
    if (contains(f, "bold") || contains(s, "bold")) bits |= kBold;
    if (contains(f, "italic") || contains(f, "oblique") || contains(s, "italic") || contains(s, "oblique"))
        bits |= kOblique;
    return bits;
}

int Jit_Font_Cache::style(symbol* font, symbol* face_name) {
    Name_Pair key{font, face_name};
    auto it = styles_.find(key);
    if (it != styles_.end()) return it->second;
    int bits = style_bits(font ? font->s_name : "", face_name ? face_name->s_name : "");
    int chosen = face(bits) ? bits : (face(0) ? 0 : -1);
    if (styles_.size() >= kMaxNamePairs) styles_.clear();  // names keep coming: start again
    styles_.emplace(key, chosen);
    return chosen;
}

FT_Face Jit_Font_Cache::face(int style) {
    if (!tried_[style]) {
        tried_[style] = true;
        faces_[style] = open_face(style);
    }
    return faces_[style];
}

FT_Face Jit_Font_Cache::open_face(int style) {
    if (!library_) return nullptr;
    const char* family = (style & kMono) ? "DejaVu Sans Mono" : "DejaVu Sans";
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, (style & kBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, (style & kOblique) ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* file = nullptr;
    int index = 0;
    FT_Face f = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        if (FT_New_Face(library_, reinterpret_cast<const char*>(file), index, &f)) f = nullptr;
    }
    if (!f) jit_error("text: no font for %s (style %d)", family, style);
    if (match) FcPatternDestroy(match);
    return f;
}

bool Jit_Font_Cache::render(FT_Face f, long em_x, long em_y, char32_t cp, Jit_Glyph* out) {
    if (FT_Set_Char_Size(f, em_x, em_y, 72, 72)) return false;  // 72 dpi: one point is one pixel
    if (FT_Load_Glyph(f, FT_Get_Char_Index(f, cp), FT_LOAD_RENDER)) return false;
    FT_GlyphSlot slot = f->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    out->advance = slot->advance.x;
    out->left = slot->bitmap_left;
    out->top = slot->bitmap_top;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || !bm.buffer) return true;  // advance only, no ink
    out->width = static_cast<int>(bm.width);
    out->rows = static_cast<int>(bm.rows);
    out->coverage.resize(static_cast<size_t>(out->width) * out->rows);
    for (int r = 0; r < out->rows; ++r) {
        // A negative pitch means the rows are stored bottom-up.
        const unsigned char* row = bm.pitch >= 0 ? bm.buffer + r * bm.pitch : bm.buffer + (bm.rows - 1 - r) * -bm.pitch;
        std::memcpy(out->coverage.data() + static_cast<size_t>(r) * out->width, row, out->width);
    }
    return true;
}

int Jit_Font_Cache::descent(int style, long em_y) {
    if (style < 0 || style >= kStyles || em_y < kMinEm || em_y > kMaxEm) return 0;
    FT_Face f = face(style);
    if (!f || f->units_per_EM == 0 || f->descender >= 0) return 0;
    return static_cast<int>(std::ceil(-static_cast<double>(f->descender) * em_y / (64.0 * f->units_per_EM)));
}

const Jit_Glyph* Jit_Font_Cache::glyph(int style, long em_x, long em_y, char32_t cp) {
    if (style < 0 || style >= kStyles || em_x < kMinEm || em_x > kMaxEm || em_y < kMinEm || em_y > kMaxEm)
        return nullptr;
    uint64_t key = glyph_key(style, em_x, em_y, cp);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return &it->second;
    FT_Face f = face(style);
    Jit_Glyph g;
    if (!f || !render(f, em_x, em_y, cp, &g)) return nullptr;
    if (glyphs_.size() >= kMaxGlyphs || glyph_bytes_ + g.coverage.size() > kMaxGlyphBytes) {
        glyphs_.clear();
        glyph_bytes_ = 0;
    }
    glyph_bytes_ += g.coverage.size();
    return &glyphs_.emplace(key, std::move(g)).first->second;
}
