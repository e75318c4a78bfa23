/*
 * Builds an AtomList from a brace list of longs, floats and symbols, so option tests can write an
 * options message inline as one expression.
 */
#include "Options_Fixture.h"

AtomList atoms(std::initializer_list<Test_Atom> items) {
    std::vector<atom> av;
    for (const Test_Atom& a : items) {
        atom at;
        switch (a.kind) {
        case Test_Atom::LONG: atom_setlong(&at, a.l); break;
        case Test_Atom::FLOAT: atom_setfloat(&at, a.d); break;
        case Test_Atom::SYM: atom_setsym(&at, gensym(a.s.c_str())); break;
        }
        av.push_back(at);
    }
    return AtomList(nullptr, short(av.size()), av.data(), false);
}
