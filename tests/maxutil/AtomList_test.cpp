/*
 * Exercises AtomList, a list of host atoms with an optional selector symbol: construction from
 * parsed text, variadic factories and vectors, pushing and setting values, two text forms, parsing
 * formatted text into a block the list presents, copying, and comparisons. Parsed and from_text
 * build lists as the host parses a message, and types_of reduces a list to one letter per atom so
 * tables can check kinds. Several tests show that a list built from arguments keeps its argument
 * count: pushes stay hidden until empty, set or clear resets the list, and a formatted block hides
 * them the same way.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AtomList.h"
#include "MAXEnv.h"

namespace {

struct Parsed {
    // The host allocates the atom array, and the destructor returns it with sysmem_freeptr;
    // copying is deleted so the array is freed only once.
    explicit Parsed(const char* text) { atom_setparse(&ac, &av, text); }
    ~Parsed() { sysmem_freeptr(av); }
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
    long ac = 0;
    atom* av = nullptr;
};

AtomList from_text(const char* text, bool prepend = false, symbol* sel = nullptr) {
    Parsed p(text);
    // The list is read after Parsed has freed its array, so the constructor is expected to keep
    // its own atoms; prepend puts the selector in front as the first atom.
    return AtomList(sel, static_cast<short>(p.ac), p.av, prepend);
}

std::string types_of(const AtomList& l) {
    std::string t;
    // Atom types 1, 2 and 3 map to l, f and s; any other type, including 0 or anything from 4 up,
    // shows as '?'.
    for (long i = 0; i < l.size(); ++i) t += "?lfs"[l.argv()[i].a_type < 4 ? l.argv()[i].a_type : 0];
    return t;
}

struct Construction {
    const char* name;
    std::function<AtomList()> make;
    // Expected text, in the comma-separated test form.
    const char* text;   // to_string_test
    const char* types;  // l, f, s per atom
};

TEST(AtomListConstruction, EachConstructorAndFactory) {
    symbol* foo = MAXEnv::gensym("foo");
    const Construction cases[] = {
        {"selector only", [&] { return AtomList(foo); }, "", ""},
        {"arguments", [] { return from_text("1 a 0.5"); }, "1, a, 0.500000", "lsf"},
        {"arguments with selector", [&] { return from_text("1 2", true, foo); }, "foo, 1, 2", "sll"},
        {"no arguments", [] { return from_text(""); }, "", ""},
        {"Ints", [] { return AtomList::Ints(3, 1, -2, 3); }, "1, -2, 3", "lll"},
        {"Floats", [] { return AtomList::Floats(2, 0.5, -1.0); }, "0.500000, -1.000000", "ff"},
        {"Strings", [] { return AtomList::Strings(2, "a", "b c"); }, "a, b c", "ss"},
        {"Mixed", [] { return AtomList::Mixed(3, "i:12", "f:0.5", "x:7"); }, "12, 0.500000", "lf"},
        {"Mixed short entries", [] { return AtomList::Mixed(4, "i", "s", "f:", ""); }, "0, , 0.000000", "lsf"},
        {"Mixed null entry", [] { return AtomList::Mixed(2, static_cast<const char*>(nullptr), "s:x"); }, "x", "s"},
        {"Ints none", [] { return AtomList::Ints(0); }, "", ""},
        {"Ints negative count", [] { return AtomList::Ints(-1); }, "", ""},
        {"Ints with selector", [&] { return AtomList::Ints(foo, 1, 7); }, "7", "l"},
        {"Strings with selector", [&] { return AtomList::Strings(foo, 1, "z"); }, "z", "s"},
        {"bytes", [] { return AtomList(std::vector<unsigned char>{0, 128, 255}); }, "0, 128, 255", "lll"},
        {"ints", [] { return AtomList(std::vector<int>{4, 5}); }, "4, 5", "ll"},
        {"doubles", [] { return AtomList(std::vector<double>{2.25}); }, "2.250000", "f"},
        {"texts", [] { return AtomList(std::vector<std::string>{"p", "q"}); }, "p, q", "ss"},
    };
    for (const Construction& c : cases) {
        AtomList l = c.make();
        EXPECT_EQ(l.to_string_test(), c.text) << c.name;
        EXPECT_EQ(types_of(l), c.types) << c.name;
        EXPECT_EQ(l.size(), static_cast<long>(std::string(c.types).size())) << c.name;
        // An empty list has a null argv, and a non-empty one a non-null argv.
        EXPECT_EQ(l.argv() == nullptr, l.size() == 0) << c.name;
    }
    EXPECT_EQ(AtomList::Ints(foo, 1, 7).selector, foo);
    EXPECT_EQ(AtomList::Mixed(foo, 0).selector, foo);
    EXPECT_EQ(AtomList::Ints(1, 7).selector, nullptr);
    // Strings interns its text, so the atom holds the same symbol pointer gensym returns.
    EXPECT_EQ(AtomList::Strings(1, "same").argv()[0].a_w.w_sym, MAXEnv::gensym("same"));
}

TEST(AtomListContents, ArgumentCountHidesPushesUntilEmptied) {
    symbol* sel = MAXEnv::gensym("note");
    // The selector is stored but, with prepend false, not placed among the atoms, unlike the
    // "arguments with selector" case.
    AtomList l = from_text("1 2 3", false, sel);
    // The list stays at its three parsed arguments, so this push is not counted.
    l.push(4);
    EXPECT_EQ(l.size(), 3);
    // Emptying keeps the selector and lifts the limit, so the next push shows.
    l.empty();
    EXPECT_EQ(l.selector, sel);
    EXPECT_EQ(l.size(), 0);
    l.push(4);
    EXPECT_EQ(l.to_string_test(), "4");

    AtomList s = from_text("1 2 3");
    const int values[] = {7, 8};
    // set replaces both the atoms and the selector, and later pushes show.
    s.set(sel, 2, values);
    s.push(9);
    EXPECT_EQ(s.to_string_test(), "7, 8, 9");
    EXPECT_EQ(s.selector, sel);

    AtomList c = from_text("1 2 3");
    // clear with a null selector also lifts the limit on pushes.
    c.clear(nullptr);
    c.push("x");
    EXPECT_EQ(c.to_string_test(), "x");
}

TEST(AtomListContents, PushAndSetEveryKind) {
    AtomList l;
    l.push(1);
    l.push(0.25);
    l.push("t");
    l.push(MAXEnv::gensym("u"));
    const int ints[] = {2, 3};
    const double floats[] = {1.5};
    const char* texts[] = {"v", "w"};
    l.push(2, ints);
    l.push(1, floats);
    l.push(2, texts);
    // A count of zero or below, or a null array, adds nothing.
    l.push(0, ints);
    l.push(-3, floats);
    l.push(5, static_cast<const char**>(nullptr));
    EXPECT_EQ(l.to_string_test(), "1, 0.250000, t, u, 2, 3, 1.500000, v, w");

    const unsigned char bytes[] = {9, 200};
    symbol* a = MAXEnv::gensym("a");
    struct Set { std::function<void(AtomList&)> apply; const char* text; } sets[] = {
        {[&](AtomList& x) { x.set(a, 2, bytes); }, "9, 200"},
        {[&](AtomList& x) { x.set(a, 2, ints); }, "2, 3"},
        {[&](AtomList& x) { x.set(a, 1, floats); }, "1.500000"},
        {[&](AtomList& x) { x.set(a, 2, texts); }, "v, w"},
        {[&](AtomList& x) { x.set(a, 0, ints); }, ""},
    };
    // Each setter starts from the same two-int list, replaces both atoms and sets selector a, even
    // when given no values.
    for (const Set& s : sets) {
        AtomList x = AtomList::Ints(2, 5, 6);
        s.apply(x);
        EXPECT_EQ(x.to_string_test(), s.text);
        EXPECT_EQ(x.selector, a);
    }
}

TEST(AtomListText, HostTextAndTestText) {
    // to_string gives host text separated by spaces, while to_string_test separates atoms with
    // commas and prints floats with six decimals.
    EXPECT_EQ(from_text("3 abc 0.5").to_string(), "3 abc 0.5");
    EXPECT_EQ(AtomList().to_string(), "");
    EXPECT_EQ(AtomList::Mixed(3, "s:text", "i:3", "f:0.5").to_string_test(), "text, 3, 0.500000");
    EXPECT_EQ(AtomList().to_string_test(), "");
}

TEST(AtomListText, TestTextBounds) {
    // Each number keeps at most 15 characters of its text.
    EXPECT_EQ(AtomList::Floats(1, 123456789.0).to_string_test(), "123456789.00000");
    AtomList big = from_text("9223372036854775807");
    EXPECT_EQ(big.to_string_test(), "922337203685477");
    // An atom of another kind shows as "?".
    atom obj;
    obj.a_type = A_OBJ;
    obj.a_w.w_obj = nullptr;
    EXPECT_EQ(AtomList(nullptr, 1, &obj, false).to_string_test(), "?");
    // The whole text keeps at most 2047 characters.
    AtomList many;
    // Each atom adds 12 characters with its separator, about 3600 in all, so the text is cut at
    // the limit.
    for (int i = 0; i < 300; ++i) many.push("abcdefghij");
    std::string text = many.to_string_test();
    EXPECT_EQ(text.size(), 2047u);
    EXPECT_EQ(text.substr(0, 24), "abcdefghij, abcdefghij, ");
}

TEST(AtomListFormat, PresentsTheParsedAtoms) {
    symbol* sel = MAXEnv::gensym("keep");
    AtomList l = AtomList::Ints(sel, 3, 7, 8, 9);
    // format parses the printed text into atoms the list presents in place of its own; the
    // selector stays.
    EXPECT_EQ(l.format("%d %s", 3, "abc"), MAX_ERR_NONE);
    EXPECT_EQ(l.to_string_test(), "3, abc");
    EXPECT_EQ(types_of(l), "ls");
    EXPECT_EQ(l.selector, sel);
    l.push(10);  // hidden while the parsed block is presented
    EXPECT_EQ(l.size(), 2);

    EXPECT_EQ(l.format("%s", "x y z"), MAX_ERR_NONE);  // the earlier block is released
    EXPECT_EQ(l.to_string_test(), "x, y, z");

    l.format("%s", "   ");  // nothing parsed: nothing presented
    EXPECT_EQ(l.size(), 0);
    EXPECT_EQ(l.to_string_test(), "");

    std::string longer(300, 'a');
    l.format("%s", longer.c_str());
    ASSERT_EQ(l.size(), 1);
    // A 300-character word becomes a symbol of 255 characters.
    EXPECT_EQ(std::string(atom_getsym(l.argv())->s_name).size(), 255u);

    // Emptying drops the parsed block, so pushes show again.
    l.empty();
    l.push(1);
    EXPECT_EQ(l.to_string_test(), "1");
}

TEST(AtomListCopy, CopiesNeverShareTheParsedBlock) {
    auto formatted = std::make_unique<AtomList>(MAXEnv::gensym("s"));
    formatted->format("%s", "1 b 2.5");
    AtomList copy(*formatted);
    AtomList assigned;
    assigned = *formatted;
    // The original is destroyed before the copies are read, so each copy must hold the parsed
    // atoms itself.
    formatted.reset();
    for (const AtomList* l : {&copy, &assigned}) {
        EXPECT_EQ(l->to_string_test(), "1, b, 2.500000");
        EXPECT_EQ(l->selector, MAXEnv::gensym("s"));
    }
    AtomList args = from_text("1 2");
    args.push(3);
    // The copy keeps the argument count of two, so the push of 3 before copying and of 4 after
    // both stay hidden, and moving keeps it as well.
    AtomList args_copy(args);
    args_copy.push(4);
    EXPECT_EQ(args_copy.to_string_test(), "1, 2");
    AtomList moved(std::move(args_copy));
    EXPECT_EQ(moved.to_string_test(), "1, 2");
}

struct Equality {
    const char* a;
    const char* b;
    bool equal;
};

TEST(AtomListCompare, Equals) {
    const Equality cases[] = {
        {"", "", true},         {"1 2", "1 2", true},   {"1 2", "1", false},  {"1", "1.0", false},
        {"abc", "abc", true},   {"abc", "abd", false},  {"0.5", "0.5", true}, {"0.5", "0.25", false},
    };
    for (const Equality& c : cases) {
        // Each pair is checked both ways; "1" and "1.0" differ because one atom is a long and the
        // other a float.
        EXPECT_EQ(from_text(c.a).equals(from_text(c.b)), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(from_text(c.b).equals(from_text(c.a)), c.equal) << c.b << " / " << c.a;
    }
}

struct Comparison {
    const char* atoms;
    int start;
    std::vector<int> values;
    bool result;
};

TEST(AtomListCompare, CompareFromAPosition) {
    const Comparison cases[] = {
        {"9 9 1 2", 2, {1, 2}, true},  {"9 9 1 3", 2, {1, 2}, false}, {"", 0, {}, true},
        {"5", 7, {}, true},            {"9 9 1", 2, {1, 2}, false},   {"1 2", -1, {1}, false},
        {"1.9 x", 0, {1, 0}, true},    {"1 2", 2, {1}, false},
    };
    // Values past the end, or a negative start, fail; an empty value list succeeds at any start,
    // even 7 into a one-atom list. The "1.9 x" case expects the float to match its truncated value
    // 1 and the symbol to match 0.
    for (const Comparison& c : cases)
        EXPECT_EQ(from_text(c.atoms).compare(c.start, c.values), c.result) << c.atoms << " from " << c.start;
}

TEST(MAXEnvSymbols, InternsThroughTheHost) {
    MAXEnv env;
    // The MAXEnv wrapper returns the same interned pointer as the host's gensym, whatever the
    // string's storage.
    EXPECT_EQ(MAXEnv::gensym("note"), gensym("note"));
    EXPECT_EQ(MAXEnv::gensym("note"), MAXEnv::gensym(std::string("note").c_str()));
}

}  // namespace
