// The six attributes: defaults, creation arguments, changes by message and
// what each change does; creation arguments of the app; messages of the
// wrong type.
#include <algorithm>

#include "Object_Test.h"

namespace {

using Attributes_Test = Object_Test;

// The engine's dump line with the refresh settings ("Refresh: ..., on_timer: ...").
std::string refresh_line(const Host_Recorder& rec, const t_object* x) {
    // Outlet 3 carries the dump text. This returns the first message whose atoms begin with
    // "Refresh: ", or "" when none was recorded, which makes the callers' find checks fail.
    for (const Host_Recorder::Message& m : rec.on_outlet(3, x))
        if (m.args.rfind("Refresh: ", 0) == 0) return m.args;
    return "";
}

TEST_F(Attributes_Test, DefaultsAndCreationValues) {
    t_object* plain = make();
    // Each attribute paired with its value when no creation argument sets it; the loop names any
    // attribute that differs.
    const std::pair<const char*, t_atom_long> defaults[] = {{"mode", 0},       {"m4l", 0},         {"kill_live", 0},
                                                            {"log_render", 0}, {"period", 1500},   {"async", 0}};
    for (const auto& d : defaults) EXPECT_EQ(attribute(plain, d.first), d.second) << d.first;

    // The app name and version come before the @ attributes, as a box would have them.
    t_object* given = make("Given 2.5 @mode 1 @kill_live 3 @log_render 1 @async 1 @period 700");
    EXPECT_EQ(attribute(given, "mode"), 1);
    EXPECT_EQ(attribute(given, "kill_live"), 3);
    EXPECT_EQ(attribute(given, "log_render"), 1);
    EXPECT_EQ(attribute(given, "async"), 1);
    EXPECT_EQ(attribute(given, "period"), 700);
}

TEST_F(Attributes_Test, PeriodIsHeldTo1To1500AtCreationAndOnChange) {
    struct Case {
        long given, stored;
    };
    // Values below 1 are raised to 1 (0 and -7 become 1), and values above 1500 are lowered to
    // 1500 (5000 becomes 1500). The ends 1 and 1500 and a value inside, 300, stay as given. The
    // message and the creation argument must agree on each.
    const Case cases[] = {{0, 1}, {5000, 1500}, {300, 300}, {-7, 1}, {1, 1}, {1500, 1500}};
    t_object* changed = make("Periods");
    for (const Case& c : cases) {
        // The message returns 1 even when its value is clamped.
        EXPECT_EQ(send(changed, "period", std::to_string(c.given)), 1);
        EXPECT_EQ(attribute(changed, "period"), c.stored) << "message " << c.given;
        t_object* created = make("Created @period " + std::to_string(c.given));
        EXPECT_EQ(attribute(created, "period"), c.stored) << "@period " << c.given;
        free_object(created);
    }
    // A value out of range is reported with the value given.
    rec.clear();
    // 0 is stored as 1, and the warning quotes 0, the value as sent.
    send(changed, "period", "0");
    EXPECT_EQ(rec.count_lines("period 0 out of range, set to 1"), 1u);
}

TEST_F(Attributes_Test, M4lSwitchesTheTimedRefreshAndThePeriod) {
    t_object* x = make("Live");
    send(x, "period", "300");
    rec.clear();
    // Turning m4l on replaces the period 300 that was set with 100 and switches the timed refresh
    // on. Turning it off below gives 1500 with the timer off, not the earlier 300.
    ASSERT_EQ(send(x, "m4l", "1"), 1);
    EXPECT_EQ(attribute(x, "period"), 100);
    send(x, "dump");
    EXPECT_NE(refresh_line(rec, x).find("Refresh: 100, on_timer: 1, m4l: 1"), std::string::npos) << refresh_line(rec, x);

    rec.clear();
    ASSERT_EQ(send(x, "m4l", "0"), 1);
    EXPECT_EQ(attribute(x, "period"), 1500);
    send(x, "dump");
    EXPECT_NE(refresh_line(rec, x).find("Refresh: 1500, on_timer: 0, m4l: 0"), std::string::npos) << refresh_line(rec, x);
}

TEST_F(Attributes_Test, KillLiveIsStoredWithoutEffect) {
    t_object* x = make("Kill");
    rec.clear();
    // With 0 expected, the helper returns once the wait ends; any frame that still arrived would
    // be counted.
    const uint64_t frames = frames_during([&] { EXPECT_EQ(send(x, "kill_live", "1"), 1); }, 0);
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(attribute(x, "kill_live"), 1);
    EXPECT_TRUE(rec.messages().empty());
    EXPECT_TRUE(rec.lines().empty());
}

// The Session layout starts in text mode; a creation-time mode is only
// stored, a mode message reaches the display instance.
TEST_F(Attributes_Test, ModeReachesTheDisplayOnChangeOnly) {
    t_object* x = make("Session 1.0 @mode 0");
    rec.clear();
    send(x, "dump");
    auto mode_line = [&] {
        for (const Host_Recorder::Message& m : rec.on_outlet(3, x))
            if (m.args.rfind("Instance: 0, Mode: ", 0) == 0) return m.args;
        return std::string();
    };
    // The mode given at creation is only stored, so the dump still shows the layout's own mode 2;
    // only the mode message below brings the display to 0.
    EXPECT_NE(mode_line().find("Mode: 2"), std::string::npos) << mode_line();
    send(x, "mode", "0");
    // Cleared after the mode message, so only the second dump's lines are searched.
    rec.clear();
    send(x, "dump");
    EXPECT_NE(mode_line().find("Mode: 0"), std::string::npos) << mode_line();
}

TEST_F(Attributes_Test, AppNameAndVersionFromTheArgumentsBeforeTheAttributes) {
    struct Case {
        const char* arguments;
        const char* name;
        const char* version;
    };
    // Without arguments the name is Unknown and the version is empty. The argument after the name
    // is the version whether it reads v2 or 3, and words after it are ignored. A name followed
    // directly by @ has no version.
    const Case cases[] = {{"", "Unknown", ""},
                          {"foo 1.0 @period 300", "foo", "1.0"},
                          {"bar @async 1", "bar", ""},
                          {"baz v2 extra", "baz", "v2"},
                          {"qux 3", "qux", "3"}};
    for (const Case& c : cases) {
        t_object* x = make(c.arguments);
        // Debug on makes the engine's "Add instance" line appear on outlet 2, where debug_lines
        // reads it.
        send(x, "set_debug", "1");
        rec.clear();
        send(x, "register_app");
        const std::string added = std::string("Add instance: ") + c.name + ", version: " + c.version;
        const std::vector<std::string> lines = debug_lines(x);
        EXPECT_NE(std::find(lines.begin(), lines.end(), added), lines.end()) << c.arguments;
        free_object(x);
    }
}

// The host checks the atoms against the declared types: the object is not
// called, and nothing changes.
TEST_F(Attributes_Test, MessagesOfTheWrongTypeChangeNothing) {
    t_object* x = make("Types");
    send(x, "open");
    advance(3000);
    struct Case {
        const char* selector;
        const char* arguments;
    };
    // Each selector is sent an atom of a type it does not declare, or no atom where one is
    // required. The display was opened and time advanced first, so a frame caused by a message
    // would be counted.
    const Case cases[] = {{"fill", "red"},     {"fill", ""},           {"redraw", "yes"},  {"update", ""},
                          {"period", "fast"},  {"period", ""},         {"m4l", "on"},      {"show_menu", "x"},
                          {"select", "3"},     {"control_surface", ""}, {"has_app", "1.5"}, {"set_debug", "on"},
                          {"close_m4l_viewport", "all"}, {"option", ""}};
    for (const Case& c : cases) {
        rec.clear();
        // 0 is the host's result when it refuses the atoms before calling the object.
        const uint64_t frames = frames_during([&] { EXPECT_EQ(send(x, c.selector, c.arguments), 0) << c.selector; }, 0);
        EXPECT_EQ(frames, 0u) << c.selector;
        // Exactly one console line, an error that names the selector, and no outlet message.
        ASSERT_EQ(rec.lines().size(), 1u) << c.selector << " " << c.arguments;
        EXPECT_TRUE(rec.lines()[0].is_error);
        EXPECT_EQ(rec.lines()[0].text, std::string("qor_zem: ") + c.selector + ": wrong argument type");
        EXPECT_TRUE(rec.messages().empty()) << c.selector;
    }
    // The refused period and m4l messages left both attributes at their defaults.
    EXPECT_EQ(attribute(x, "period"), 1500);
    EXPECT_EQ(attribute(x, "m4l"), 0);
}

}  // namespace
