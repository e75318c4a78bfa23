/*
 * Classifies host atoms and renders them as typed text.
 */
#include "Atoms.h"

#include <cstdio>
#include <cstring>

bool is_number(const atom& a) {
    return a.a_type == A_LONG || a.a_type == A_FLOAT;
}

std::string atom_text(const atom& a) {
    char text[64];
    switch (a.a_type) {
    case A_SYM: return a.a_w.w_sym ? a.a_w.w_sym->s_name : "";
    case A_LONG: std::snprintf(text, sizeof text, "%ld", long(a.a_w.w_long)); return text;
    case A_FLOAT:
        std::snprintf(text, sizeof text, "%g", a.a_w.w_float);
        // Appends ".0" unless there is a point, an exponent, or an inf/nan letter: 1 becomes
        // "1.0", while 1e+20 stays.
        if (!std::strpbrk(text, ".eEn")) std::strncat(text, ".0", sizeof text - std::strlen(text) - 1);
        return text;
    default: return "?";
    }
}
