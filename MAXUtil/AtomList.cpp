/*
 * Builds and holds host message bodies: constructors, factories, push() and set() append atoms to
 * a vector, and format() switches the list to a block produced by the host's text parser. Every
 * reader goes through size() and argv(), which choose between the whole vector, its first count
 * atoms, or the parsed block. Because equals(), compare(), to_string() and the copy constructor
 * all read through them, they all see the same atoms. empty() is the one reset: it frees the
 * parsed block and clears count and formatted, after which pushed atoms are presented again.
 */
#include "AtomList.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "MAXEnv.h"

namespace {

// to_string_test keeps what fits a 2048-byte buffer, and each number what
// fits a 16-byte scratch buffer.
constexpr size_t test_text_limit = 2047;
// snprintf cuts a longer number to its first 15 characters, as can happen with a large float under
// %f.
constexpr size_t number_scratch = 16;
// format() parses what fits a 256-byte buffer.
constexpr size_t format_buffer = 256;

atom make_long(t_atom_long v) {
    atom a;
    atom_setlong(&a, v);
    return a;
}

atom make_float(double v) {
    atom a;
    atom_setfloat(&a, v);
    return a;
}

atom make_sym(symbol* s) {
    atom a;
    atom_setsym(&a, s);
    return a;
}

// Floats match only when their difference is exactly zero, so 0.0 and -0.0 match. Atoms of any
// kind other than symbol, float or long match on type alone.
bool same_atom(const atom& a, const atom& b) {
    if (a.a_type != b.a_type) return false;
    switch (a.a_type) {
    case A_SYM: return std::strcmp(atom_getsym(&a)->s_name, atom_getsym(&b)->s_name) == 0;
    case A_FLOAT: return a.a_w.w_float - b.a_w.w_float == 0.0;
    case A_LONG: return a.a_w.w_long == b.a_w.w_long;
    default: return true;
    }
}

std::string test_text(const atom& a) {
    char scratch[number_scratch];
    switch (a.a_type) {
    case A_SYM: return atom_getsym(&a)->s_name;
    case A_LONG: std::snprintf(scratch, sizeof scratch, "%ld", a.a_w.w_long); return scratch;
    case A_FLOAT: std::snprintf(scratch, sizeof scratch, "%f", a.a_w.w_float); return scratch;
    default: return "?";
    }
}

}  // namespace

AtomList::AtomList(symbol* selector) : selector(selector) {}

// count is fixed at the size after the optional selector and the arguments. For example, a
// selector plus 2 arguments gives count 3, so atoms pushed later stay hidden.
AtomList::AtomList(symbol* selector, short argc, atom* argv, bool prepend_selector) : selector(selector) {
    if (prepend_selector) push(selector);
    if (argc > 0 && argv) atoms.insert(atoms.end(), argv, argv + argc);
    count = static_cast<long>(atoms.size());
}

AtomList::AtomList(symbol* selector, ListType type, int n, va_list values) : selector(selector) {
    read_values(type, n, values);
}

// Each byte becomes a long from 0 to 255. count stays 0, so every atom is presented.
AtomList::AtomList(std::vector<unsigned char> bytes) : selector(nullptr) {
    for (unsigned char b : bytes) atoms.push_back(make_long(b));
}

AtomList::AtomList(std::vector<int> values) : selector(nullptr) {
    for (int v : values) push(v);
}

AtomList::AtomList(std::vector<double> values) : selector(nullptr) {
    for (double v : values) push(v);
}

AtomList::AtomList(std::vector<std::string> texts) : selector(nullptr) {
    for (const std::string& t : texts) push(t.c_str());
}

AtomList::AtomList(const AtomList& other) : selector(other.selector) {
    long n = other.size();
    atom* av = other.argv();
    if (n > 0 && av) atoms.assign(av, av + n);
    // The copy keeps a count only when the original presented a fixed count or a parsed block.
    // formatted is not copied, so the copy always presents its own vector.
    count = other.count != 0 || other.formatted ? static_cast<long>(atoms.size()) : 0;
}

// Starts from the default empty state and swaps. The moved-from list therefore ends with no atoms,
// no block and a null selector.
AtomList::AtomList(AtomList&& other) noexcept : selector(nullptr) {
    swap(other);
}

// The argument is taken by value, so the copy or move happens first. The old state leaves with the
// parameter, whose destructor frees any parsed block.
AtomList& AtomList::operator=(AtomList other) noexcept {
    swap(other);
    return *this;
}

AtomList::~AtomList() {
    if (parsed) sysmem_freeptr(parsed);
}

void AtomList::swap(AtomList& other) noexcept {
    std::swap(selector, other.selector);
    atoms.swap(other.atoms);
    std::swap(parsed, other.parsed);
    std::swap(count, other.count);
    std::swap(formatted, other.formatted);
}

// Each va_arg must match the caller's argument type: ints for INTS, doubles for FLOATS (a float
// promotes to double, an int does not), and C strings otherwise. A type outside the four consumes
// nothing.
void AtomList::read_values(ListType type, int n, va_list values) {
    for (int i = 0; i < n; ++i) {
        switch (type) {
        case INTS: push(va_arg(values, int)); break;
        case FLOATS: push(va_arg(values, double)); break;
        case STRINGS: push(va_arg(values, const char*)); break;
        case MIXED: push_tagged(va_arg(values, const char*)); break;
        }
    }
}

// "i:12", "f:0.5", "s:name": the kind is the first character, the value
// starts at the third. A shorter entry has an empty value; an unknown kind
// (or no text at all) adds nothing.
void AtomList::push_tagged(const char* tagged) {
    if (!tagged || !*tagged) return;
    const char* value = tagged[1] ? tagged + 2 : tagged + 1;
    switch (tagged[0]) {
    case 'i': atoms.push_back(make_long(std::atoi(value))); break;
    case 'f': atoms.push_back(make_float(std::atof(value))); break;
    case 's': push(value); break;
    default: break;
    }
}

// va_start and va_end wrap the constructor because read_values consumes the va_list. n must equal
// the number of values that follow it.
#define ATOMLIST_FACTORY(NAME, TYPE)                         \
    AtomList AtomList::NAME(int n, ...) {                    \
        va_list values;                                      \
        va_start(values, n);                                 \
        AtomList list(nullptr, TYPE, n, values);             \
        va_end(values);                                      \
        return list;                                         \
    }                                                        \
    AtomList AtomList::NAME(symbol* selector, int n, ...) {  \
        va_list values;                                      \
        va_start(values, n);                                 \
        AtomList list(selector, TYPE, n, values);            \
        va_end(values);                                      \
        return list;                                         \
    }

ATOMLIST_FACTORY(Ints, INTS)
ATOMLIST_FACTORY(Floats, FLOATS)
ATOMLIST_FACTORY(Strings, STRINGS)
ATOMLIST_FACTORY(Mixed, MIXED)

#undef ATOMLIST_FACTORY

void AtomList::push(int value) {
    atoms.push_back(make_long(value));
}

void AtomList::push(double value) {
    atoms.push_back(make_float(value));
}

// The text is interned through the host's symbol table, so equal texts give the same symbol.
void AtomList::push(const char* text) {
    atoms.push_back(make_sym(MAXEnv::gensym(text)));
}

void AtomList::push(symbol* s) {
    atoms.push_back(make_sym(s));
}

void AtomList::push(int n, const int* values) {
    for (int i = 0; values && i < n; ++i) push(values[i]);
}

void AtomList::push(int n, const double* values) {
    for (int i = 0; values && i < n; ++i) push(values[i]);
}

void AtomList::push(int n, const char** texts) {
    for (int i = 0; texts && i < n; ++i) push(texts[i]);
}

// clear() runs first, so a list that was formatted or had a fixed count presents just the new
// values.
void AtomList::set(symbol* new_selector, unsigned long n, const unsigned char* bytes) {
    clear(new_selector);
    for (unsigned long i = 0; bytes && i < n; ++i) atoms.push_back(make_long(bytes[i]));
}

void AtomList::set(symbol* new_selector, unsigned long n, const int* values) {
    clear(new_selector);
    for (unsigned long i = 0; values && i < n; ++i) push(values[i]);
}

void AtomList::set(symbol* new_selector, unsigned long n, const double* values) {
    clear(new_selector);
    for (unsigned long i = 0; values && i < n; ++i) push(values[i]);
}

void AtomList::set(symbol* new_selector, unsigned long n, const char** texts) {
    clear(new_selector);
    for (unsigned long i = 0; texts && i < n; ++i) push(texts[i]);
}

// Resetting count and formatted is what makes size() and argv() follow the vector again.
void AtomList::empty() {
    count = 0;
    atoms.clear();
    if (parsed) sysmem_freeptr(parsed);
    parsed = nullptr;
    formatted = false;
}

void AtomList::clear(symbol* new_selector) {
    empty();
    selector = new_selector;
}

long AtomList::size() const {
    // A fixed count wins over the vector's length. When formatted, a count of 0 means no atoms
    // even if the vector holds some.
    if (formatted || count != 0) return count;
    return static_cast<long>(atoms.size());
}

atom* AtomList::argv() const {
    if (formatted) return parsed;
    // An empty vector gives null. The const_cast lets callers pass the pointer to host functions
    // that take atom*.
    return atoms.empty() ? nullptr : const_cast<atom*>(atoms.data());
}

std::string AtomList::to_string() const {
    long textsize = 0;
    char* text = nullptr;
    // The host allocates the text, which is copied and then freed here with sysmem_freeptr.
    atom_gettext(size(), argv(), &textsize, &text, 0);
    if (!text) return std::string();
    std::string out = text;
    sysmem_freeptr(text);
    return out;
}

std::string AtomList::to_string_test() const {
    std::string out;
    long n = size();
    const atom* av = argv();
    // Atoms stop being added once 2047 characters are reached. The last item can run past that
    // limit, so the text is cut back afterwards.
    for (long i = 0; i < n && out.size() < test_text_limit; ++i) {
        out += test_text(av[i]);
        if (i + 1 < n) out += ", ";
    }
    if (out.size() > test_text_limit) out.resize(test_text_limit);
    return out;
}

t_max_err AtomList::format(const char* fmt, ...) {
    char text[format_buffer] = {};
    va_list args;
    va_start(args, fmt);
    // A null fmt leaves the text empty, and longer output is cut to 255 characters.
    if (fmt) std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // The parser writes both count and parsed. formatted is set even when the parser reports an
    // error, so the list then presents whatever block it left.
    t_max_err result = atom_setparse(&count, &parsed, text);
    formatted = true;
    if (!parsed) count = 0;  // a parser that gave no block presents no atoms
    return result;
}

bool AtomList::equals(const AtomList& other) const {
    long n = size();
    if (n != other.size()) return false;
    const atom* a = argv();
    const atom* b = other.argv();
    for (long i = 0; i < n; ++i)
        if (!same_atom(a[i], b[i])) return false;
    return true;
}

bool AtomList::compare(int start, const std::vector<int>& values) const {
    if (values.empty()) return true;
    // The sum is taken in long so that a large start cannot overflow int. For example, on 1 2 3,
    // start 1 with {2,3} checks atoms 1 and 2, while start 2 with {3,4} needs 4 atoms and fails.
    if (start < 0 || static_cast<long>(start) + static_cast<long>(values.size()) > size()) return false;
    const atom* av = argv();
    for (size_t i = 0; i < values.size(); ++i)
        if (atom_getlong(&av[static_cast<size_t>(start) + i]) != values[i]) return false;
    return true;
}
