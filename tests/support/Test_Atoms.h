// Single host atoms for tables of cases, set through the host's own setters.
#pragma once

#include "max_host.h"

inline atom long_atom(t_atom_long v) {
    atom a;
    atom_setlong(&a, v);
    return a;
}

inline atom float_atom(double v) {
    atom a;
    atom_setfloat(&a, v);
    return a;
}

inline atom sym_atom(const char* text) {
    atom a;
    atom_setsym(&a, gensym(text));
    return a;
}
