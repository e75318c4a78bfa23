// A display engine with an instance in text mode, and the helpers the
// option tests share: options messages written as atom lists, and a look
// at the slots of a page.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "AtomList.h"
#include "apps/Instance_Options.h"
#include "Engine_Harness.h"

// One atom of a test list: a long, a float or a symbol.
struct Test_Atom {
    Test_Atom(long v) : kind(LONG), l(v) {}
    Test_Atom(int v) : kind(LONG), l(v) {}
    Test_Atom(double v) : kind(FLOAT), d(v) {}
    Test_Atom(const char* s) : kind(SYM), s(s) {}
    enum { LONG, FLOAT, SYM } kind;
    long l = 0;
    double d = 0;
    std::string s;
};

AtomList atoms(std::initializer_list<Test_Atom> items);

// Text stays blank: these tests look at cells, not pixels.
class Options_Test : public Engine_Harness {
protected:
    void SetUp() override { start("Test", Mode::Text, Text_Ink::None); }

    int errors(const std::string& part) const { return out.count("err", part); }
    int all_errors() const { return int(out.at("err").size()); }
};
