// Interned symbols, atoms, host memory, bounded text helpers and the
// process-wide critical region.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory_resource>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "max_host.h"

namespace {

// Symbols are never freed, so the table, the symbols and their names are
// carved from one store that only grows, taking memory from the system in
// blocks of doubling size. A new name then costs no allocation of its own:
// a caller that interns names (every message with a new word does) ends as
// many allocations as it started, and a leak check that counts them does
// not take the process's symbols for the caller's leak.
struct Symbol_Table {
    // The first block is 64 KiB; monotonic_buffer_resource grows each later block from it.
    static constexpr size_t FIRST_BLOCK = 64 * 1024;

    std::mutex lock;
    // Declared before by_name, which allocates from it, so the store is built first and destroyed
    // last.
    std::pmr::monotonic_buffer_resource store{FIRST_BLOCK};
    // Keys view the symbols' own names, so a lookup allocates nothing.
    std::pmr::unordered_map<std::string_view, symbol*> by_name{&store};
};

Symbol_Table& symbol_table() {
    // Never deleted, so symbols stay valid during static destruction.
    static Symbol_Table* table = new Symbol_Table;  // lives as long as the process, like its symbols
    return *table;
}

std::recursive_mutex& critical_lock() {
    // Recursive, so one thread may nest critical_enter calls. The t_critical argument is ignored,
    // so every caller shares this one region.
    static std::recursive_mutex* lock = new std::recursive_mutex;
    return *lock;
}

bool parse_long(const std::string& word, t_atom_long* out) {
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(word.c_str(), &end, 10);
    // The whole word must be consumed. "12" parses; "12a" and a lone "-" stop early and fail; a
    // value beyond long long sets ERANGE and fails.
    if (*end != '\0' || errno == ERANGE) return false;
    *out = static_cast<t_atom_long>(v);
    return true;
}

bool parse_float(const std::string& word, double* out) {
    if (word.empty()) return false;
    // Only decimal forms count as numbers ("inf", "nan" and hex stay symbols).
    const char* p = word.c_str();
    if (*p == '+' || *p == '-') ++p;
    // The word must start with an optional sign and then a digit, or a dot followed by a digit. So
    // ".5" passes and "." fails.
    if (!(std::isdigit(static_cast<unsigned char>(*p)) || (*p == '.' && std::isdigit(static_cast<unsigned char>(p[1])))))
        return false;
    if (word.find_first_of("xXpP") != std::string::npos) return false;  // strtod would read hex
    char* end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    // "1e5" becomes 100000.0 here, because parse_long stops at 'e'. "1e400" overflows to infinity
    // and stays a symbol.
    if (*end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

std::vector<std::string> split_words(const char* text) {
    std::vector<std::string> words;
    std::string cur;
    bool quoted = false, have = false;
    for (const char* p = text; *p; ++p) {
        char c = *p;
        if (c == '"') { quoted = !quoted; have = true; continue; }
        if (c == '\\' && p[1]) { cur += *++p; have = true; continue; }
        if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            if (have) { words.push_back(cur); cur.clear(); have = false; }
            continue;
        }
        cur += c;
        have = true;
    }
    if (have) words.push_back(cur);
    return words;
}

}  // namespace

extern "C" {

symbol* gensym(const char* text) {
    // A null text interns the empty name. The same text always returns the same pointer.
    if (!text) text = "";
    Symbol_Table& t = symbol_table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.by_name.find(std::string_view(text));
    if (it != t.by_name.end()) return it->second;
    auto* s = static_cast<symbol*>(t.store.allocate(sizeof(symbol), alignof(symbol)));
    const size_t bytes = std::strlen(text) + 1;
    char* name = static_cast<char*>(t.store.allocate(bytes, 1));
    std::memcpy(name, text, bytes);
    s->s_name = name;
    s->s_thing = nullptr;
    // The key views the copied name, not the caller's text, so the caller may free its text
    // afterwards.
    t.by_name.emplace(std::string_view(name), s);
    return s;
}

t_max_err atom_setlong(atom* a, t_atom_long v) {
    if (!a) return MAX_ERR_INVALID_PTR;
    a->a_type = A_LONG;
    a->a_w.w_long = v;
    return MAX_ERR_NONE;
}

t_max_err atom_setfloat(atom* a, double v) {
    if (!a) return MAX_ERR_INVALID_PTR;
    a->a_type = A_FLOAT;
    a->a_w.w_float = v;
    return MAX_ERR_NONE;
}

t_max_err atom_setsym(atom* a, symbol* s) {
    if (!a) return MAX_ERR_INVALID_PTR;
    a->a_type = A_SYM;
    a->a_w.w_sym = s ? s : gensym("");
    return MAX_ERR_NONE;
}

t_atom_long atom_getlong(const atom* a) {
    if (!a) return 0;
    if (a->a_type == A_LONG) return a->a_w.w_long;
    if (a->a_type == A_FLOAT) {
        double f = a->a_w.w_float;
        if (!std::isfinite(f)) return 0;
        // Clamps before casting, because converting a double outside the range of a 64-bit integer
        // is undefined, and 9.2e18 lies just below 2^63. For example, 1e19 gives
        // 9200000000000000000.
        if (f >= 9.2e18) return static_cast<t_atom_long>(9.2e18);
        if (f <= -9.2e18) return static_cast<t_atom_long>(-9.2e18);
        return static_cast<t_atom_long>(f);  // truncates toward zero
    }
    return 0;
}

t_atom_float atom_getfloat(const atom* a) {
    if (!a) return 0.0;
    if (a->a_type == A_FLOAT) return a->a_w.w_float;
    if (a->a_type == A_LONG) return static_cast<double>(a->a_w.w_long);
    return 0.0;
}

symbol* atom_getsym(const atom* a) {
    // A null atom, a non-symbol or a null symbol yields the empty symbol, never null.
    if (a && a->a_type == A_SYM && a->a_w.w_sym) return a->a_w.w_sym;
    return gensym("");
}

t_max_err atom_gettext(long ac, const atom* av, long* textsize, char** text, long flags) {
    if (!textsize || !text) return MAX_ERR_INVALID_PTR;
    std::string out;
    for (long i = 0; i < ac && av; ++i) {
        if (i) out += ' ';
        char buf[64];
        switch (av[i].a_type) {
        case A_LONG: std::snprintf(buf, sizeof buf, "%ld", av[i].a_w.w_long); out += buf; break;
        // %g keeps six significant digits, so 3.14159265 prints as 3.14159. flags is not used.
        case A_FLOAT: std::snprintf(buf, sizeof buf, "%g", av[i].a_w.w_float); out += buf; break;
        case A_SYM: out += av[i].a_w.w_sym ? av[i].a_w.w_sym->s_name : ""; break;
        default: out += "?"; break;
        }
    }
    // Any non-null *text is freed first, so callers must pass null or a sysmem pointer.
    if (*text) sysmem_freeptr(*text);
    *text = static_cast<char*>(sysmem_newptr(static_cast<long>(out.size() + 1)));
    if (!*text) { *textsize = 0; return MAX_ERR_GENERIC; }
    std::memcpy(*text, out.c_str(), out.size() + 1);
    *textsize = static_cast<long>(out.size() + 1);
    return MAX_ERR_NONE;
}

t_max_err atom_setparse(long* ac, atom** av, const char* parsestr) {
    if (!ac || !av) return MAX_ERR_INVALID_PTR;
    // Any previous array is freed first. On empty text, or if allocation fails, *ac is 0 and *av
    // is null.
    if (*av) { sysmem_freeptr(*av); *av = nullptr; }
    *ac = 0;
    std::vector<std::string> words = split_words(parsestr ? parsestr : "");
    if (words.empty()) return MAX_ERR_NONE;
    atom* block = static_cast<atom*>(sysmem_newptrclear(static_cast<long>(words.size() * sizeof(atom))));
    if (!block) return MAX_ERR_GENERIC;
    for (size_t i = 0; i < words.size(); ++i) {
        t_atom_long l;
        double f;
        // Each word is tried as an integer, then as a float, then as a symbol. So "5" becomes
        // A_LONG, "5.0" becomes A_FLOAT and "abc" becomes A_SYM.
        if (parse_long(words[i], &l)) atom_setlong(&block[i], l);
        else if (parse_float(words[i], &f)) atom_setfloat(&block[i], f);
        else atom_setsym(&block[i], gensym(words[i].c_str()));
    }
    *av = block;
    *ac = static_cast<long>(words.size());
    return MAX_ERR_NONE;
}

void* sysmem_newptr(long size) {
    // A size of zero or less still asks for one byte.
    return std::malloc(size > 0 ? static_cast<size_t>(size) : 1);
}

void* sysmem_newptrclear(long size) {
    return std::calloc(size > 0 ? static_cast<size_t>(size) : 1, 1);
}

void sysmem_freeptr(void* ptr) {
    std::free(ptr);
}

char* snprintf_zero(char* buffer, size_t count, const char* format, ...) {
    if (!buffer || count == 0) return buffer;
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, count, format, args);
    va_end(args);
    // The buffer always ends terminated, even when vsnprintf truncates. A zero count leaves it
    // untouched.
    buffer[count - 1] = '\0';
    return buffer;
}

char* strncpy_zero(char* dst, const char* src, long size) {
    if (!dst || size <= 0) return dst;
    if (!src) src = "";
    size_t n = std::strlen(src);
    // At most size - 1 bytes are copied. With size 4, "hello" becomes "hel"; a null src gives "".
    if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
    return dst;
}

void critical_enter(t_critical) {
    critical_lock().lock();
}

void critical_exit(t_critical) {
    critical_lock().unlock();
}

}  // extern "C"
