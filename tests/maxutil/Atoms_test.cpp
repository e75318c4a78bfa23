// One atom read for a line that names it: its kind and its text as typed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Atoms.h"
#include "Test_Atoms.h"

namespace {

// An atom of the kind with a null value, as the host never makes one.
atom of_kind(short type) {
    atom a;
    a.a_type = type;
    a.a_w.w_obj = nullptr;
    return a;
}

TEST(Atoms, KindAndTextAsTyped) {
    struct Case {
        const char* what;
        atom a;
        bool number;
        const char* text;
    };
    const Case cases[] = {
        {"long", long_atom(-42), true, "-42"},
        {"largest long", long_atom(9223372036854775807L), true, "9223372036854775807"},
        {"whole float keeps its point", float_atom(1.0), true, "1.0"},
        {"negative whole float", float_atom(-3.0), true, "-3.0"},
        {"float", float_atom(1.25), true, "1.25"},
        {"six significant digits", float_atom(3.14159265), true, "3.14159"},
        {"float in exponent form", float_atom(1e20), true, "1e+20"},
        {"not a number", float_atom(std::nan("")), true, "nan"},
        {"symbol", sym_atom("Session"), false, "Session"},
        {"symbol that reads as a number", sym_atom("7"), false, "7"},
        {"empty symbol", sym_atom(""), false, ""},
        {"no symbol", of_kind(A_SYM), false, ""},
        {"object", of_kind(A_OBJ), false, "?"},
        {"nothing", of_kind(A_NOTHING), false, "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(is_number(c.a), c.number);
        EXPECT_EQ(atom_text(c.a), c.text);
    }
}

}  // namespace
