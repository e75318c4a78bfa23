// Messages to inlets: dispatch by declared argument shape, wrong types,
// unknown selectors, proxy inlets; attributes by argument and by message.
#include <gtest/gtest.h>

#include "Host_Recorder.h"
#include "Probe.h"

namespace {

// Owns the atom array that atom_setparse builds from text and releases it with sysmem_freeptr when
// the scope ends. Copying is deleted so that the array is freed exactly once.
struct Parsed {
    explicit Parsed(const char* text) { atom_setparse(&ac, &av, text); }
    ~Parsed() { sysmem_freeptr(av); }
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
    long ac = 0;
    atom* av = nullptr;
};

class HostMessages : public ::testing::Test {
protected:
    void SetUp() override {
        x = Probe::create();
        ASSERT_NE(x, nullptr);
        // Clears what creation recorded, so each case sees only the calls its own messages cause.
        Probe::calls.clear();
    }
    void TearDown() override { object_free(x); }

    // Parses `args` into atoms and delivers `sel` to the given inlet of the probe. The return
    // value is 1 when a method ran and 0 when the host refused the message. The short cast matches
    // the count parameter of host_send.
    int send(const char* sel, const char* args, long inlet = 0) {
        Parsed p(args);
        return host_send(&x->ob, inlet, gensym(sel), static_cast<short>(p.ac), p.av);
    }

    Host_Recorder rec;
    Probe* x = nullptr;
};

// One row of the dispatch table, holding the selector, its argument text, the expected record of
// the call and the expected console error.
struct Dispatch {
    const char* sel;
    const char* args;
    const char* call;   // what the method saw; empty: not called
    const char* error;  // the error line; empty: none
};

// Examples from the table: "int 2.9" reaches the method as 2, "bang 1 2" ignores its extra atoms,
// and "opt" with no atom gets 0. A "notify" sent as a message is refused, even though the
// attribute test shows Probe receiving notify calls from the host.
TEST_F(HostMessages, DispatchByDeclaredArguments) {
    const Dispatch cases[] = {
        {"bang", "", "bang", ""},
        {"bang", "1 2", "bang", ""},
        {"int", "5", "int 5", ""},
        {"int", "2.9", "int 2", ""},
        {"int", "abc", "", "probe: int: wrong argument type"},
        {"int", "", "", "probe: int: wrong argument type"},
        {"float", "3", "float 3", ""},
        {"name", "foo", "name foo", ""},
        {"name", "3", "", "probe: name: wrong argument type"},
        {"opt", "", "opt 0", ""},
        {"opt", "4", "opt 4", ""},
        {"opt", "x", "", "probe: opt: wrong argument type"},
        {"optname", "", "optname ", ""},
        {"list", "1 a 2.5", "list 1 a 2.5", ""},
        {"nope", "1", "", "probe: doesn't understand \"nope\""},
        {"notify", "", "", "probe: doesn't understand \"notify\""},
    };
    for (const Dispatch& c : cases) {
        Probe::calls.clear();
        rec.clear();
        // An empty call text means the method must not run, so send must return 0 and no call may
        // be recorded.
        bool called = *c.call != '\0';
        EXPECT_EQ(send(c.sel, c.args), called ? 1 : 0) << c.sel << " " << c.args;
        EXPECT_EQ(Probe::calls, called ? std::vector<std::string>{c.call} : std::vector<std::string>{})
            << c.sel << " " << c.args;
        auto lines = rec.lines();
        // A refused message must log exactly one line, marked as an error and tied to the probe
        // object; an accepted one logs nothing.
        if (*c.error) {
            ASSERT_EQ(lines.size(), 1u) << c.sel << " " << c.args;
            EXPECT_EQ(lines[0].text, c.error);
            EXPECT_TRUE(lines[0].is_error);
            EXPECT_EQ(lines[0].object, &x->ob);
        } else {
            EXPECT_TRUE(lines.empty()) << c.sel << " " << c.args;
        }
    }
}

// The method records the inlet it was reached through in inlet_seen. Inlet 2 does not exist, so
// that send is refused with one error line naming it.
TEST_F(HostMessages, ProxyInletIsSeenWhileTheMethodRuns) {
    EXPECT_EQ(send("bang", "", 1), 1);
    EXPECT_EQ(x->inlet_seen, 1);
    EXPECT_EQ(x->inlet_store, 1);
    EXPECT_EQ(send("bang", "", 0), 1);
    EXPECT_EQ(x->inlet_seen, 0);
    EXPECT_EQ(send("bang", "", 2), 0);
    EXPECT_EQ(rec.count_lines("probe: bang: no inlet 2"), 1u);
}

// Once the proxy is freed, inlet 1 refuses messages; freeing outlet 2 drops the outlet count from
// 3 to 2. A second free of the proxy is refused as an invalid pointer, and the two error lines
// come from the steps that fail.
TEST_F(HostMessages, OutletsAndProxiesFreedEarlyAreGone) {
    EXPECT_EQ(object_free(x->proxy), MAX_ERR_NONE);
    EXPECT_EQ(send("bang", "", 1), 0);
    EXPECT_EQ(object_free(x->outlets[2]), MAX_ERR_NONE);
    EXPECT_EQ(host_outlet_count(&x->ob), 2);
    EXPECT_EQ(object_free(x->proxy), MAX_ERR_INVALID_PTR);
    EXPECT_EQ(rec.error_count(), 2u);
}

struct AttrCase {
    const char* args;
    t_atom_long period;
    size_t notifies;
    const char* error;
};

// The period is reset to 1500 before each case, so a refused value shows up as an unchanged 1500.
// Each accepted value causes exactly one "notify box period" call. A value of 5000 ends up at
// Probe::period_max because the notify method clamps it.
TEST_F(HostMessages, AttributeByMessageNotifiesTheAttachedObject) {
    const AttrCase cases[] = {
        {"300", 300, 1, ""},
        {"2.9", 2, 1, ""},
        {"5000", Probe::period_max, 1, ""},  // clamped by the notify method
        {"abc", 1500, 0, "probe: period: wrong argument type"},
        {"", 1500, 0, "probe: period: wrong argument type"},
    };
    for (const AttrCase& c : cases) {
        x->period = 1500;
        Probe::calls.clear();
        rec.clear();
        EXPECT_EQ(send("period", c.args), c.notifies ? 1 : 0) << c.args;
        t_atom_long v = 0;
        // host_attr_getlong returns 1 for a known attribute, and 0 for an unknown name such as
        // "nosuch".
        ASSERT_EQ(host_attr_getlong(&x->ob, "period", &v), 1);
        EXPECT_EQ(v, c.period) << c.args;
        std::vector<std::string> expected(c.notifies, "notify box period");
        EXPECT_EQ(Probe::calls, expected) << c.args;
        if (*c.error) EXPECT_EQ(rec.count_lines(c.error), 1u) << c.args;
        else EXPECT_TRUE(rec.lines().empty()) << c.args;
    }
    t_atom_long v = 0;
    EXPECT_EQ(host_attr_getlong(&x->ob, "nosuch", &v), 0);
}

// In creation arguments, "foo 1.0" is ordinary arguments and the attributes follow. @period 5000
// is stored without notify, so it is not clamped, and @mode 2.5 truncates to 2. @bogus logs "no
// attribute", while the trailing @mode with no value logs a type error and leaves mode at 2.
TEST(HostAttributes, ArgumentsAreStoredWithoutNotification) {
    Host_Recorder rec;
    Probe::calls.clear();
    Probe* y = Probe::create("foo 1.0 @period 5000 @mode 2.5 @bogus 1 @mode");
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->period, 5000);  // no notify, so no clamping
    EXPECT_EQ(y->mode, 2);
    EXPECT_TRUE(Probe::calls.empty());
    EXPECT_EQ(rec.count_lines("probe: no attribute \"bogus\""), 1u);
    EXPECT_EQ(rec.count_lines("probe: @mode: wrong argument type"), 1u);
    object_free(y);
}

// The offset is the index of the first atom that begins with '@', or the atom count when there is
// none. For example, "a b c @x" gives 3 and an empty text gives 0.
TEST(HostAttributes, OffsetOfTheFirstAttributeArgument) {
    struct Case { const char* args; long offset; } cases[] = {
        {"", 0}, {"foo 1.0", 2}, {"foo @period 3", 1}, {"@mode 1", 0}, {"a b c @x", 3}};
    for (const Case& c : cases) {
        Parsed p(c.args);
        EXPECT_EQ(attr_args_offset(static_cast<short>(p.ac), p.av), c.offset) << c.args;
    }
}

}  // namespace
