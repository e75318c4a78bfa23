/*
 * Converts between host atoms and the words of a patch script. from_word builds an atom from a
 * word, to_word turns an atom back into a word, and to_words joins several atoms. float_word and
 * symbol_word add a '.0' or quotes where a bare word would read back as a different atom.
 */
#include "Atom_Text.h"

#include <cstdio>
#include <cstring>

atom Atom_Text::from_word(const std::string& text, bool literal) {
    atom result;
    atom_setsym(&result, gensym(text.c_str()));
    // A literal word stays a symbol, so a quoted "12" is never a number; an empty word also stays
    // a symbol.
    if (literal || text.empty()) return result;
    // An unquoted word holds no blank, so the host's parser gives one atom.
    long ac = 0;
    atom* av = nullptr;
    // Only a single number result replaces the symbol; anything else the parser yields leaves the
    // word a symbol.
    if (atom_setparse(&ac, &av, text.c_str()) == MAX_ERR_NONE && ac == 1 &&
        (av[0].a_type == A_LONG || av[0].a_type == A_FLOAT))
        result = av[0];
    // The parser allocates av, so it is freed with the host's allocator whether or not parsing
    // succeeded.
    if (av) sysmem_freeptr(av);
    return result;
}

std::string Atom_Text::to_word(const atom& a) {
    char buffer[32];
    switch (a.a_type) {
    case A_LONG:
        std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(a.a_w.w_long));
        return buffer;
    case A_FLOAT:
        return float_word(a.a_w.w_float);
    case A_SYM:
        return symbol_word(a.a_w.w_sym ? a.a_w.w_sym->s_name : "");
    default:
        // A type with no word form, such as an object pointer, prints as a marker that will not
        // read back as the same atom.
        return "<object>";
    }
}

std::string Atom_Text::to_words(long ac, const atom* av) {
    std::string words;
    for (long i = 0; i < ac && av; ++i) {
        if (i) words += ' ';
        words += to_word(av[i]);
    }
    return words;
}

// A float that prints like an integer gets ".0", so that it does not read
// back as a long.
std::string Atom_Text::float_word(double f) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", f);
    // For example 3.0 prints as "3" and becomes "3.0"; "1e+20" keeps its 'e', and "inf" and "nan"
    // keep their 'n', so they are left as they are.
    if (!std::strpbrk(buffer, ".eEn")) std::strncat(buffer, ".0", sizeof buffer - std::strlen(buffer) - 1);
    return buffer;
}

std::string Atom_Text::symbol_word(const char* name) {
    // A name that from_word would read as a number, such as "12", is quoted. So is an empty name,
    // because *name is false.
    const bool plain = *name && *name != '#' && !std::strpbrk(name, " \t\r\n\"\\") &&
                       from_word(name, false).a_type == A_SYM;
    if (plain) return name;
    std::string word = "\"";
    for (const char* p = name; *p; ++p) {
        if (*p == '"' || *p == '\\') word += '\\';
        word += *p;
    }
    return word + "\"";
}
