#include "Options_Fixture.h"

#include "host_driver.h"

namespace {

// Text stays blank: these tests look at cells, not pixels.
void no_ink(void*, unsigned char*, long, long, long, const char*, const float*, long, double, const float*) {}

}  // namespace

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

void Options_Test::SetUp() {
    host_set_text_rasteriser(no_ink, nullptr);
    engine = std::make_unique<Lumadeck>(&master, &out, "Test", "1.0", 0);
    instance().mode(Lumadeck::Mode::Text, false);
}

void Options_Test::TearDown() {
    engine.reset();
    host_set_text_rasteriser(nullptr, nullptr);
}
