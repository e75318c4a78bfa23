/*
 * Resolves a font name and face name to a FreeType face through fontconfig, and renders glyph
 * coverage bitmaps, caching at three levels. style() maps a name pair to an index into the
 * parallel files_ and faces_ vectors. For that, resolve() tries the named family, then a DejaVu
 * family chosen by the name's words, then plain DejaVu Sans, and open() loads each file only once.
 * glyph() and descent() take that index. Glyphs are keyed by face, em sizes and code point, and
 * the whole map is emptied when a count or byte limit would be passed.
 */
#include "jit_font_cache.h"

#include <fontconfig/fontconfig.h>

#include <cctype>
#include <cmath>
#include <cstring>

#include "jit_log.h"

namespace {

// The families of the platform's names that fontconfig does not know.
const char kSansFamily[] = "DejaVu Sans";
const char kMonoFamily[] = "DejaVu Sans Mono";
// fontconfig's answer for a family it does not know is its face for this.
const char kDefaultFamily[] = "sans-serif";

// Lower-case copy, cut to the buffer.
void lower(const char* in, char* out, size_t size) {
    // Stops one byte short of size so the terminator always fits; a null input gives an empty
    // string.
    size_t i = 0;
    for (; in && in[i] && i + 1 < size; ++i) out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(in[i])));
    out[i] = '\0';
}

bool starts_with(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }
bool contains(const char* s, const char* word) { return std::strstr(s, word) != nullptr; }
bool same_word(const std::string& word, const char* lower_word) {
    if (word.size() != std::strlen(lower_word)) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(word[i])) != lower_word[i]) return false;
    return true;
}

bool is_mono_name(const char* lower_font) {
    return starts_with(lower_font, "courier") || starts_with(lower_font, "menlo") ||
           starts_with(lower_font, "monaco") || contains(lower_font, "mono");
}

// The font name without its style words ("Bold", "Demi Bold", "Italic",
// "Oblique"): the family fontconfig is asked for.
std::string family_of(const char* font) {
    std::vector<std::string> words;
    std::string word;
    for (const char* p = font;; ++p) {
        if (*p && *p != ' ') {
            word += *p;
            continue;
        }
        // A run of spaces produces no empty words, and the final word is added when the loop
        // reaches the terminator.
        if (!word.empty()) words.push_back(word);
        word.clear();
        if (!*p) break;
    }
    std::string family;
    for (size_t i = 0; i < words.size(); ++i) {
        // e.g. "Helvetica Demi Bold" drops "Demi" because "Bold" follows it, then drops "Bold",
        // leaving "Helvetica"; a "Demi" not followed by "Bold" stays in the family.
        const bool demi_bold = same_word(words[i], "demi") && i + 1 < words.size() && same_word(words[i + 1], "bold");
        if (demi_bold || same_word(words[i], "bold") || same_word(words[i], "italic") ||
            same_word(words[i], "oblique"))
            continue;
        if (!family.empty()) family += ' ';
        family += words[i];
    }
    return family;
}

// The style sits in bit 51 and up, which leaves 13 bits and holds any index below kMaxFaces; em
// sizes up to kMaxEm, 16384, fit their 15 bits.
uint64_t glyph_key(int style, long em_x, long em_y, char32_t cp) {
    // code point 21 bits, em sizes 15 bits each (at most 256 × 64), face 13 bits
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
    // A failed start leaves library_ null, after which open() loads nothing and every style is -1.
    if (FT_Init_FreeType(&library_)) {
        jit_error("text: cannot start FreeType");
        library_ = nullptr;
    }
}

int Jit_Font_Cache::style(symbol* font, symbol* face_name) {
    Name_Pair key{font, face_name};
    auto it = styles_.find(key);
    if (it != styles_.end()) return it->second;
    const int chosen = resolve(font ? font->s_name : "", face_name ? face_name->s_name : "");
    // Emptying the whole map keeps it within kMaxNamePairs; the current pair is then cached again.
    if (styles_.size() >= kMaxNamePairs) styles_.clear();  // names keep coming: start again
    styles_.emplace(key, chosen);
    return chosen;
}

int Jit_Font_Cache::resolve(const char* font, const char* face_name) {
    char f[256], s[256];
    lower(font, f, sizeof f);
    lower(face_name, s, sizeof s);
    const bool bold = contains(f, "bold") || contains(s, "bold");
    const bool oblique = contains(f, "italic") || contains(f, "oblique") || contains(s, "italic") || contains(s, "oblique");
    Font_File named, fallback_default;
    const std::string family = family_of(font);
    // A family counts as known only when fontconfig's match for it differs from its answer for
    // "sans-serif". An unknown name gets that same default file, so the word rule below takes
    // over.
    const bool known = !family.empty() && match(family.c_str(), bold, oblique, &named) &&
                       !(match(kDefaultFamily, bold, oblique, &fallback_default) && fallback_default == named);
    int chosen = known ? open(named) : -1;
    Font_File by_words;
    // Names such as "Courier New" or "Menlo" pick DejaVu Sans Mono and other names pick DejaVu
    // Sans, each keeping the requested weight and slant.
    if (chosen < 0 && match(is_mono_name(f) ? kMonoFamily : kSansFamily, bold, oblique, &by_words))
        chosen = open(by_words);
    Font_File plain;
    // Last resort: regular DejaVu Sans, with no bold and no slant.
    if (chosen < 0 && match(kSansFamily, false, false, &plain)) chosen = open(plain);
    if (chosen < 0) jit_error("text: no font for %s", font);
    return chosen;
}

bool Jit_Font_Cache::match(const char* family, bool bold, bool oblique, Font_File* out) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, oblique ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
    // The configuration's substitutions and the defaults are applied to the pattern before
    // matching.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* file = nullptr;
    const bool ok = found && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch;
    if (ok) {
        out->path = reinterpret_cast<const char*>(file);
        out->index = 0;
        // The index stays 0 when the match carries no FC_INDEX.
        FcPatternGetInteger(found, FC_INDEX, 0, &out->index);
    }
    if (found) FcPatternDestroy(found);
    return ok;
}

int Jit_Font_Cache::open(const Font_File& file) {
    for (size_t i = 0; i < files_.size(); ++i)
        if (files_[i] == file) return faces_[i] ? static_cast<int>(i) : -1;
    if (!library_ || files_.size() >= static_cast<size_t>(kMaxFaces)) return -1;
    FT_Face f = nullptr;
    if (FT_New_Face(library_, file.path.c_str(), file.index, &f)) {
        jit_error("text: cannot open font file %s", file.path.c_str());
        f = nullptr;
    }
    // Pushed even on failure, which keeps files_ and faces_ parallel.
    files_.push_back(file);
    faces_.push_back(f);
    return f ? static_cast<int>(faces_.size() - 1) : -1;
}

FT_Face Jit_Font_Cache::face_at(int style) const {
    return style >= 0 && static_cast<size_t>(style) < faces_.size() ? faces_[static_cast<size_t>(style)] : nullptr;
}

bool Jit_Font_Cache::render(FT_Face f, long em_x, long em_y, char32_t cp, Jit_Glyph* out) {
    if (FT_Set_Char_Size(f, em_x, em_y, 72, 72)) return false;  // 72 dpi: one point is one pixel
    if (FT_Load_Glyph(f, FT_Get_Char_Index(f, cp), FT_LOAD_RENDER)) return false;
    FT_GlyphSlot slot = f->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    out->advance = slot->advance.x;
    out->left = slot->bitmap_left;
    out->top = slot->bitmap_top;
    // A bitmap that is not grey, or has no buffer, gives a glyph with only its advance and origin;
    // width and rows stay 0.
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
    if (em_y < kMinEm || em_y > kMaxEm) return 0;
    FT_Face f = face_at(style);
    // The descender is negative in font units when the font reaches below the baseline; zero or
    // positive gives 0.
    if (!f || f->units_per_EM == 0 || f->descender >= 0) return 0;
    // e.g. a descender of -512 in a 2048-unit em at em_y 768 (12 pixels): 512 × 768 / (64 × 2048)
    // = 3 pixels.
    return static_cast<int>(std::ceil(-static_cast<double>(f->descender) * em_y / (64.0 * f->units_per_EM)));
}

const Jit_Glyph* Jit_Font_Cache::glyph(int style, long em_x, long em_y, char32_t cp) {
    FT_Face f = face_at(style);
    if (!f || em_x < kMinEm || em_x > kMaxEm || em_y < kMinEm || em_y > kMaxEm) return nullptr;
    uint64_t key = glyph_key(style, em_x, em_y, cp);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return &it->second;
    Jit_Glyph g;
    if (!render(f, em_x, em_y, cp, &g)) return nullptr;
    // Clearing happens before the insert, so every pointer handed out earlier becomes invalid and
    // the new glyph starts a fresh byte count.
    if (glyphs_.size() >= kMaxGlyphs || glyph_bytes_ + g.coverage.size() > kMaxGlyphBytes) {
        glyphs_.clear();
        glyph_bytes_ = 0;
    }
    glyph_bytes_ += g.coverage.size();
    return &glyphs_.emplace(key, std::move(g)).first->second;
}
