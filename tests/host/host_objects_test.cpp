// Symbols, atoms, objects and their outlets, the console, creation by name,
// version, file usage and plug-in loading.
#include <gtest/gtest.h>

#include <cstring>

#include "Host_Recorder.h"
#include "Probe.h"
#include "Test_Atoms.h"

namespace {

// gensym interns symbols: equal texts give the same pointer, case matters, and a null text gives
// the same symbol as "".
TEST(HostSymbols, EqualTextsGiveOneSymbol) {
    std::string text = "period";
    EXPECT_EQ(gensym("period"), gensym(text.c_str()));
    EXPECT_NE(gensym("period"), gensym("Period"));
    EXPECT_STREQ(gensym("period")->s_name, "period");
    EXPECT_EQ(gensym(nullptr), gensym(""));
}

TEST(HostAtoms, ReadingConvertsBetweenKinds) {
    atom l, f, s;
    atom_setlong(&l, 7);
    atom_setfloat(&f, -2.7);
    atom_setsym(&s, gensym("abc"));
    EXPECT_EQ(atom_getlong(&f), -2);
    EXPECT_DOUBLE_EQ(atom_getfloat(&l), 7.0);
    EXPECT_EQ(atom_getlong(&s), 0);
    EXPECT_DOUBLE_EQ(atom_getfloat(&s), 0.0);
    EXPECT_EQ(atom_getsym(&l), gensym(""));
    EXPECT_EQ(atom_getsym(&s), gensym("abc"));
}

// Parsing gives one atom per word with its kind, and atom_gettext writes the same text back. Both
// buffers are released with sysmem_freeptr.
TEST(HostAtoms, ParseAndTextRoundTrip) {
    long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(atom_setparse(&ac, &av, "3 abc 0.5 -2"), MAX_ERR_NONE);
    ASSERT_EQ(ac, 4);
    const short types[] = {A_LONG, A_SYM, A_FLOAT, A_LONG};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(av[i].a_type, types[i]) << i;
    char* text = nullptr;
    long size = 0;
    atom_gettext(ac, av, &size, &text, 0);
    EXPECT_STREQ(text, "3 abc 0.5 -2");
    sysmem_freeptr(text);
    sysmem_freeptr(av);
}

// Only decimal words become numbers: "0x10", "inf", "nan" and a lone "-" stay symbols, while "1e3"
// and ".5" parse as floats.
TEST(HostAtoms, OnlyDecimalWordsParseAsNumbers) {
    long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(atom_setparse(&ac, &av, "0x10 1e3 inf nan .5 -"), MAX_ERR_NONE);
    ASSERT_EQ(ac, 6);
    const short types[] = {A_SYM, A_FLOAT, A_SYM, A_SYM, A_FLOAT, A_SYM};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(av[i].a_type, types[i]) << i;
    sysmem_freeptr(av);
}

class HostObjects : public ::testing::Test {
protected:
    void SetUp() override { Probe::calls.clear(); }
    Host_Recorder rec;
};

// "echo 4 5" sends to all three outlets in order: outlet 0 gets the atom count as an int, outlet 1
// gets the list, and outlet 2 gets "echoed". The recorder keeps each message's atoms, so the
// second list atom can be read back as 5.
TEST_F(HostObjects, OutletsAreNumberedFromTheLeft) {
    Probe* x = Probe::create();
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(host_outlet_count(&x->ob), 3);
    atom av[2] = {long_atom(4), long_atom(5)};
    ASSERT_EQ(host_send(&x->ob, 0, gensym("echo"), 2, av), 1);
    auto msgs = rec.messages();
    ASSERT_EQ(msgs.size(), 3u);
    struct Expected { long outlet; const char* text; } expected[] = {{0, "int 2"}, {1, "list 4 5"}, {2, "echoed 4 5"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(msgs[i].object, &x->ob);
        EXPECT_EQ(msgs[i].outlet, expected[i].outlet);
        EXPECT_EQ(msgs[i].text, expected[i].text);
    }
    EXPECT_EQ(atom_getlong(&msgs[1].atoms[1]), 5);
    object_free(x);
}

// Freeing runs the class free method once. Afterwards, the kept outlet handle, a second free and a
// message to the freed object are each refused with one error, three in total, and nothing reaches
// an outlet.
TEST_F(HostObjects, FreeRunsTheClassFreeAndStaleHandlesAreRefused) {
    Probe* x = Probe::create();
    void* outlet = x->outlets[0];
    EXPECT_EQ(object_free(x), MAX_ERR_NONE);
    EXPECT_EQ(Probe::calls, std::vector<std::string>{"free"});
    EXPECT_EQ(outlet_int(outlet, 1), nullptr);
    EXPECT_EQ(object_free(x), MAX_ERR_INVALID_PTR);
    EXPECT_EQ(host_send(reinterpret_cast<t_object*>(x), 0, gensym("bang"), 0, nullptr), 0);
    EXPECT_TRUE(rec.messages().empty());
    EXPECT_EQ(rec.error_count(), 3u);
}

// Only the format string is expanded. The "%s" argument is copied as it is, so its own % signs
// stay literal. object_error with a null object logs a line tied to no object.
TEST_F(HostObjects, ConsoleTakesTheTextAsFormat) {
    Probe* x = Probe::create();
    object_post(&x->ob, "%s", "100% %d %n");
    object_error(nullptr, "count %d", 3);
    auto lines = rec.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].object, &x->ob);
    EXPECT_FALSE(lines[0].is_error);
    EXPECT_EQ(lines[0].text, "100% %d %n");
    EXPECT_EQ(lines[1].object, nullptr);
    EXPECT_TRUE(lines[1].is_error);
    EXPECT_EQ(lines[1].text, "count 3");
    object_free(x);
}

// The assist method writes the outlet description into the caller's buffer, and an unknown
// selector gives null. An attribute object answers getname with its name.
TEST_F(HostObjects, HostInternalMethodsAndAttributeNames) {
    Probe* x = Probe::create();
    char text[64] = "";
    object_method(x, gensym("assist"), nullptr, reinterpret_cast<void*>(2L), reinterpret_cast<void*>(0L), text);
    EXPECT_STREQ(text, "first outlet");
    EXPECT_EQ(object_method(x, gensym("no_such_method")), nullptr);

    t_object* attr = attr_offset_new("level", gensym("long"), 0, nullptr, nullptr, sizeof(t_object));
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(object_method(attr, gensym("getname")), gensym("level"));
    EXPECT_EQ(object_free(attr), MAX_ERR_NONE);
    object_free(x);
}

TEST_F(HostObjects, ClassesRefuseWhatTheyCannotCall) {
    Probe::register_class();
    t_class* c = class_findbyname(gensym("box"), gensym("probe"));
    // object_free is cast through void(*)() to fit the method pointer type; the host refuses a
    // method declared with two A_LONG arguments.
    auto fn = reinterpret_cast<method>(reinterpret_cast<void (*)()>(&object_free));
    EXPECT_NE(class_addmethod(c, fn, "two", A_LONG, A_LONG, 0), MAX_ERR_NONE);
    // Each of the three refused steps, this attribute, the method above and the "beyond" attribute
    // whose offset is sizeof(Probe), logs one error.
    EXPECT_EQ(attr_offset_new("f", gensym("float64"), 0, nullptr, nullptr, 16), nullptr);
    t_object* beyond = attr_offset_new("beyond", gensym("long"), 0, nullptr, nullptr, sizeof(Probe));
    EXPECT_NE(class_addattr(c, beyond), MAX_ERR_NONE);
    object_free(beyond);
    EXPECT_EQ(rec.error_count(), 3u);
}

// The listed jitter names and the registered "probe" class can be built by name. An unknown name
// gives null through both newinstance and host_create, with one error each.
TEST_F(HostObjects, NewInstanceByName) {
    Probe::register_class();
    for (const char* name : {"jit.gl.render", "jit.gl.text", "jit.gl.text3d", "jit.matrix", "probe"}) {
        t_object* o = newinstance(gensym(name), 0, nullptr);
        EXPECT_NE(o, nullptr) << name;
        freeobject(o);
    }
    EXPECT_EQ(newinstance(gensym("no.such.class"), 0, nullptr), nullptr);
    EXPECT_EQ(host_create("no.such.class", 0, nullptr), nullptr);
    EXPECT_EQ(rec.error_count(), 2u);
}

// The version is set back to the value read first, so later tests see it unchanged.
TEST_F(HostObjects, VersionAndFileUsage) {
    EXPECT_EQ(maxversion(), 0x0800);
    host_set_maxversion(0x0700);
    EXPECT_EQ(maxversion(), 0x0700);
    host_set_maxversion(0x0800);

    // File usage keeps names in the order they were added; an index past the end gives null, and
    // clearing empties the list.
    host_fileusage_clear();
    fileusage_addfilename(nullptr, 0, "jit.gl.render");
    fileusage_addfilename(nullptr, 0, "jit.matrix");
    ASSERT_EQ(host_fileusage_count(), 2);
    EXPECT_STREQ(host_fileusage_name(0), "jit.gl.render");
    EXPECT_STREQ(host_fileusage_name(1), "jit.matrix");
    EXPECT_EQ(host_fileusage_name(2), nullptr);
    host_fileusage_clear();
    EXPECT_EQ(host_fileusage_count(), 0);
}

// A missing file is refused with one error. Loading TEST_PLUGIN_PATH runs its entry point, which
// registers "plugtest" so that host_create can build it.
TEST_F(HostObjects, LoadsAPluginThroughItsMain) {
    EXPECT_EQ(host_load_plugin("/nonexistent/plugin.so"), 0);
    EXPECT_EQ(rec.error_count(), 1u);
    ASSERT_EQ(host_load_plugin(TEST_PLUGIN_PATH), 1);
    t_object* o = host_create("plugtest", 0, nullptr);
    ASSERT_NE(o, nullptr);
    object_free(o);
}

// Counts every console line that reaches the earlier sink through its context pointer.
void other_line(void* ctx, t_object*, int, const char*) {
    ++*static_cast<int*>(ctx);
}

// While the recorder lives it takes the console lines, so "inner" does not reach the earlier sink.
// After it is destroyed the earlier sink is back, so only "outer" counts. The sink is reset at the
// end so later tests start without it.
TEST(HostRecorder, PutsTheEarlierSinksBack) {
    int others = 0;
    host_set_console_sink(&other_line, &others);
    {
        Host_Recorder rec;
        object_post(nullptr, "%s", "inner");
        EXPECT_EQ(rec.count_lines("inner"), 1u);
    }
    object_post(nullptr, "%s", "outer");
    EXPECT_EQ(others, 1);
    host_set_console_sink(nullptr, nullptr);
}

}  // namespace
