// Handlers with logic of their own: open and close, app registration,
// master-only messages, the viewport message's defaults and bounds, dump.
#include <algorithm>

#include "Object_Test.h"

namespace {

using Handlers_Test = Object_Test;

// True when any recorded text equals text exactly.
bool has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST_F(Handlers_Test, OpenAnswersGrabbedAndMasterAndCloseSendsTheClosingFrame) {
    t_object* a = make("Opener 1.0");
    t_object* b = make("Second 1.0");
    rec.clear();
    // Open answers with "grabbed 1" alone on outlet 0. The first app to open also gets "master 1"
    // on outlet 1, among other messages there.
    ASSERT_EQ(send(a, "open"), 1);
    EXPECT_EQ(texts(0, a), std::vector<std::string>{"grabbed 1"});
    EXPECT_TRUE(has(texts(1, a), "master 1"));
    rec.clear();
    // The second app to open is also granted the display, but gets "master 0".
    ASSERT_EQ(send(b, "open"), 1);
    EXPECT_EQ(texts(0, b), std::vector<std::string>{"grabbed 1"});
    EXPECT_TRUE(has(texts(1, b), "master 0"));

    // b leaves the manager; a's display stays open.
    EXPECT_EQ(frames_during([&] { send(b, "close"); }, 0), 0u);
    // One frame from a's fill shows that the display stayed open after b left.
    EXPECT_EQ(frames_during([&] { send(a, "fill", "4660"); }, 1), 1u);
    // The last app closes the display with its closing frame; then nothing is sent.
    EXPECT_EQ(frames_during([&] { send(a, "close"); }, 1), 1u);
    // After the closing frame, neither a bang nor 3000 ms of virtual time, twice the default
    // period, sends a frame.
    EXPECT_EQ(frames_during([&] { send(a, "bang"); advance(3000); }, 0), 0u);
}

class Handlers_Without_Controller : public Object_Test {
protected:
    // Set in the constructor because SetUp reads it; no controller is put on the bus.
    Handlers_Without_Controller() { with_controller = false; }
};

TEST_F(Handlers_Without_Controller, OpenThatFailsAnswersGrabbed0Only) {
    t_object* a = make("Lonely");
    rec.clear();
    ASSERT_EQ(send(a, "open"), 1);
    // Without a controller the open fails: "grabbed 0" on outlet 0, and no message starting with
    // "master" on outlet 1.
    EXPECT_EQ(texts(0, a), std::vector<std::string>{"grabbed 0"});
    for (const std::string& text : texts(1, a)) EXPECT_EQ(text.rfind("master", 0), std::string::npos) << text;
}

TEST_F(Handlers_Test, RegisterAppAnswersMasterAndM4lFull) {
    t_object* a = make("First");
    t_object* b = make("Other");
    rec.clear();
    // Registering without open: the first app to register becomes master, and each app gets
    // "m4l_full 0" as its only outlet-0 message.
    send(a, "register_app");
    send(b, "register_app");
    EXPECT_TRUE(has(texts(1, a), "master 1"));
    EXPECT_EQ(texts(0, a), std::vector<std::string>{"m4l_full 0"});
    EXPECT_TRUE(has(texts(1, b), "master 0"));
    EXPECT_EQ(texts(0, b), std::vector<std::string>{"m4l_full 0"});

    rec.clear();
    // has_app answers on the asking master's outlet 1 with the name and 1 or 0, in the order
    // asked; after b unregisters, Other reads 0.
    send(a, "has_app", "Other");
    send(a, "has_app", "Nobody");
    EXPECT_EQ(texts(1, a), (std::vector<std::string>{"has_app Other 1", "has_app Nobody 0"}));
    send(b, "unregister_app");
    rec.clear();
    send(a, "has_app", "Other");
    EXPECT_EQ(texts(1, a), std::vector<std::string>{"has_app Other 0"});
}

// A refused registration is told so once, and answered as any other:
// master 0, and whether the display is shared; the registry is unchanged.
TEST_F(Handlers_Test, ARefusedRegisterAppIsWarnedAndStillAnswered) {
    struct Case {
        std::vector<std::string> before;
        const char* refused;  // its creation arguments: name and version
        const char* warning;
        const char* name;
        const char* has_app;  // the master's answer about that name afterwards
    };
    // An eighth app after seven registered ones is refused for the count. Twin 2.0 is refused
    // because Twin 1.0 already holds the name, so the master still reports Twin as registered,
    // while App8 stays unknown.
    const Case cases[] = {
        {{"App1", "App2", "App3", "App4", "App5", "App6", "App7"}, "App8", "Cannot add instance: App8: at most 7 apps",
         "App8", "has_app App8 0"},
        {{"Twin 1.0"}, "Twin 2.0", "Cannot add instance: Twin: the name is registered by another app", "Twin",
         "has_app Twin 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        std::vector<t_object*> apps;
        for (const std::string& arguments : c.before) {
            apps.push_back(make(arguments));
            send(apps.back(), "register_app");
        }
        t_object* refused = make(c.refused);
        // Cleared after the earlier registrations, so only the refused app's answers and its
        // warning are counted.
        rec.clear();
        ASSERT_EQ(send(refused, "register_app"), 1);
        EXPECT_EQ(texts(0, refused), std::vector<std::string>{"m4l_full 0"});
        EXPECT_EQ(texts(1, refused), std::vector<std::string>{"master 0"});
        EXPECT_EQ(rec.count_lines(c.warning), 1u);
        rec.clear();
        send(apps[0], "has_app", c.name);
        EXPECT_EQ(texts(1, apps[0]), std::vector<std::string>{c.has_app});
        // Freed inside the case, so the next case starts without these apps.
        free_object(refused);
        for (t_object* x : apps) free_object(x);
    }
}

// An app the manager cannot register does not get the display: one
// warning and grabbed 0, and its leaving takes nothing from the others.
TEST_F(Handlers_Test, ARefusedOpenIsAnsweredGrabbed0WithOneWarning) {
    struct Case {
        std::vector<std::string> before;
        const char* refused;
        const char* warning;
    };
    // The same two refusals as for register_app, reached through open instead.
    const Case cases[] = {
        {{"App1", "App2", "App3", "App4", "App5", "App6", "App7"}, "App8", "Cannot add instance: App8: at most 7 apps"},
        {{"Twin 1.0"}, "Twin 2.0", "Cannot add instance: Twin: the name is registered by another app"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        std::vector<t_object*> opened;
        for (const std::string& arguments : c.before) {
            opened.push_back(make(arguments));
            send(opened.back(), "open");
        }
        t_object* refused = make(c.refused);
        rec.clear();
        ASSERT_EQ(send(refused, "open"), 1);
        EXPECT_EQ(texts(0, refused), std::vector<std::string>{"grabbed 0"});
        // Unlike a refused register_app, a refused open sends nothing on outlet 1, not even
        // "master 0".
        EXPECT_TRUE(texts(1, refused).empty()) << ::testing::PrintToString(texts(1, refused));
        EXPECT_EQ(rec.count_lines(c.warning), 1u);
        // Freeing the refused app sends no frame. A fill from the first opener still produces
        // exactly one frame, so the display the others hold is untouched.
        EXPECT_EQ(frames_during([&] { free_object(refused); }, 0), 0u);
        EXPECT_EQ(frames_during([&] { send(opened[0], "fill", "255"); }, 1), 1u);
        for (t_object* x : opened) free_object(x);
    }
}

TEST_F(Handlers_Test, MasterOnlyMessagesDoNothingOnOtherObjects) {
    t_object* master = make("Boss");
    t_object* other = make("Worker");
    send(master, "open");
    send(other, "open");
    advance(3000);
    rec.clear();
    // Sent by the app that is not master, these four messages cause no frame and no outlet-1
    // message on either object.
    EXPECT_EQ(frames_during([&] {
        send(other, "has_app", "Boss");
        send(other, "show_menu", "1");
        send(other, "select", "Worker");
        send(other, "control_surface", "push2");
    }, 0), 0u);
    EXPECT_TRUE(texts(1, other).empty());
    EXPECT_TRUE(texts(1, master).empty());

    // The master's menu shows, and its choice makes the other app active.
    EXPECT_EQ(frames_during([&] { send(master, "show_menu", "1"); }, 1), 1u);
    rec.clear();
    // After the master's menu produced one frame, its select tells Worker "active 1 1" on Worker's
    // outlet 1. Its control_surface is then passed on to Worker.
    send(master, "select", "Worker");
    EXPECT_TRUE(has(texts(1, other), "active 1 1")) << ::testing::PrintToString(texts(1, other));
    send(master, "show_menu", "0");
    send(master, "control_surface", "push2");
    EXPECT_TRUE(has(texts(1, other), "control_surface push2"));
}

TEST_F(Handlers_Test, ViewportDefaultsAndBoundsBeforeTheEngine) {
    t_object* x = make("Viewer");
    send(x, "set_debug", "1");
    struct Case {
        const char* arguments;
        const char* reaches;  // the engine's debug line
        int warnings;
    };
    // The arguments are instance, show, x, y, w, h, xo, yo and fade. Missing position and size
    // mean the whole 960x160 display, a missing fade is -1, and extra atoms are dropped. Fade
    // reaches the engine as 63 minus the value held to 0..63, so 7 gives 56, -9 gives 63 and 100
    // gives 0. Each value out of range is held and warned about once. With y 200 held to 160, a
    // height of 10 has no room left and becomes 0, seven warnings in all. x 900 holds w 200 to 60.
    // An omitted height is held without a warning: y 150 gives 10.
    const Case cases[] = {
        {"", "x: 0, y: 0, w: 960, h: 160, xo: 0, yo: 0, fade: -1", 0},
        {"0 1 10 20 100 50", "x: 10, y: 20, w: 100, h: 50, xo: 0, yo: 0, fade: -1", 0},
        {"0 1 0 0 960 160 0 0 63", "x: 0, y: 0, w: 960, h: 160, xo: 0, yo: 0, fade: 0", 0},
        {"0 1 0 0 960 160 0 0 0", "x: 0, y: 0, w: 960, h: 160, xo: 0, yo: 0, fade: 63", 0},
        {"0 2", "x: 0, y: 0, w: 960, h: 160, xo: 0, yo: 0, fade: -1", 0},
        {"-1 1 1 2 3 4 5 6 7 99", "x: 1, y: 2, w: 3, h: 4, xo: 5, yo: 6, fade: 56", 0},
        {"0 1 -5 200 2000 10 -3 -4 100", "x: 0, y: 160, w: 960, h: 0, xo: 0, yo: 0, fade: 0", 7},
        {"0 1 900 0 200", "x: 900, y: 0, w: 60, h: 160, xo: 0, yo: 0, fade: -1", 1},
        {"7 1 0 150 10", "x: 0, y: 150, w: 10, h: 10, xo: 0, yo: 0, fade: -1", 0},
        {"0 1 0 0 960 160 2000 500 -9", "x: 0, y: 0, w: 960, h: 160, xo: 960, yo: 160, fade: 63", 3},
        // -1 keeps the stored value; a size next to a kept origin is held to the display.
        {"0 1 -1 -1 -1 -1 -1 -1 -1", "x: -1, y: -1, w: -1, h: -1, xo: -1, yo: -1, fade: -1", 0},
        {"0 1 -1 10 2000 -1 -1 -5", "x: -1, y: 10, w: 960, h: -1, xo: -1, yo: 0, fade: -1", 2},
    };
    for (const Case& c : cases) {
        rec.clear();
        ASSERT_EQ(send(x, "set_m4l_viewport", c.arguments), 1);
        const std::vector<std::string> lines = debug_lines(x);
        ASSERT_EQ(lines.size(), 1u) << c.arguments;
        // The warnings are counted as console lines containing "out of range", one for each value
        // that was held.
        EXPECT_EQ(lines[0], std::string("set_m4l_viewport: ") + c.reaches) << c.arguments;
        EXPECT_EQ(rec.count_lines("out of range"), size_t(c.warnings)) << c.arguments;
    }
}

TEST_F(Handlers_Test, ViewportMessagesRefuseABadInstanceOrArgument) {
    t_object* x = make("Refuser");
    send(x, "set_debug", "1");
    struct Case {
        const char* selector;
        const char* arguments;
        const char* error;
    };
    // Instance 8 and -2 are refused, as are words where show or width belong. Each gives one
    // console error naming the message, and nothing reaches the engine, so there is no debug line.
    const Case cases[] = {
        {"set_m4l_viewport", "8", "set_m4l_viewport: Invalid instance: 8"},
        {"set_m4l_viewport", "-2 1", "set_m4l_viewport: Invalid instance: -2"},
        {"set_m4l_viewport", "0 foo", "set_m4l_viewport: Invalid show: foo"},
        {"set_m4l_viewport", "0 1 10 20 wide", "set_m4l_viewport: Invalid width: wide"},
        {"close_m4l_viewport", "8", "close_m4l_viewport: Invalid instance: 8"},
        {"restore_m4l_viewport", "-5", "restore_m4l_viewport: Invalid instance: -5"},
    };
    for (const Case& c : cases) {
        rec.clear();
        ASSERT_EQ(send(x, c.selector, c.arguments), 1);
        EXPECT_TRUE(debug_lines(x).empty()) << c.selector << " " << c.arguments;
        EXPECT_EQ(rec.count_lines(c.error), 1u) << c.selector << " " << c.arguments;
    }
    // -1 as the only argument of close and restore is accepted; the engine's debug line is then
    // just the selector.
    for (const char* selector : {"close_m4l_viewport", "restore_m4l_viewport"}) {
        rec.clear();
        send(x, selector, "-1");
        EXPECT_EQ(debug_lines(x), std::vector<std::string>{selector}) << selector;
    }
}

// The list of each message is its atoms without the selector, which the
// engine names in its debug line; mtext and mnote take a matrix slot first.
TEST_F(Handlers_Test, DrawingMessagesReachTheEngineWithTheirWholeList) {
    t_object* x = make("Session");
    send(x, "set_debug", "1");
    struct Case {
        const char* selector;
        const char* arguments;
        const char* reaches;
    };
    // Each debug line starts with the handler, then the selector, the atom count and the atoms.
    // Asking for a matrix by an unknown name reports found: 0.
    const Case cases[] = {
        {"text", "0 0 hi", "text: text - 3: 0, 0, hi"},
        {"mtext", "1 0 0 hi", "text: mtext - 4: 1, 0, 0, hi"},
        {"note", "clear", "note: note - 1: clear"},
        {"mnote", "1 clear", "note: mnote - 2: 1, clear"},
        {"prop", "text bg 0 0 1 0 0 1", "prop: prop - 8: text, bg, 0, 0, 1, 0, 0, 1"},
        {"matrix", "nothing", "render matrix: nothing, found: 0"},
    };
    for (const Case& c : cases) {
        rec.clear();
        ASSERT_EQ(send(x, c.selector, c.arguments), 1) << c.selector;
        const std::vector<std::string> lines = debug_lines(x);
        ASSERT_FALSE(lines.empty()) << c.selector;
        EXPECT_EQ(lines[0].rfind(c.reaches, 0), 0u) << lines[0];
    }
    // mtext made its slot current: the matrix exists now.
    rec.clear();
    // A second mtext on slot 1 finds the matrix that the first one created, so no line reports
    // creating a new one.
    send(x, "mtext", "1 0 0 again");
    for (const std::string& line : debug_lines(x)) EXPECT_EQ(line.find("Creating new matrix"), std::string::npos);
}

// Pixels of a frame that are not black.
size_t lit(const Sim_Frame& frame) {
    // Counts bytes rather than pixels; the test only needs the count to be above zero.
    return size_t(std::count_if(frame.pixels.begin(), frame.pixels.end(), [](uint8_t b) { return b != 0; }));
}

// Values beyond an int are values other than 0, 1 and 2: they let the
// picture go, as any such value does, rather than lock it.
TEST_F(Handlers_Test, UpdateWithAValueBeyondAnIntLetsThePictureGo) {
    t_object* x = make("Locker");
    send(x, "open");
    send(x, "mode", "2");
    // 4294967296 is 2^32. Cut to 32 bits, it and its negative would read as 0, one of the values
    // that keep the lock. Both must instead release the picture, just as 7 does.
    for (const char* value : {"4294967296", "-4294967296", "7"}) {
        SCOPED_TRACE(value);
        // Each round clears the text, then sends update 2 and update 0. After that a new text
        // sends no frame until the release.
        send(x, "text", "-1 -1 <empty>");
        send(x, "update", "2");
        send(x, "update", "0");
        EXPECT_EQ(frames_during([&] { send(x, "text", "0 0 Held"); }, 0), 0u) << "the lock holds the text back";
        // The release sends exactly one frame, and that frame carries the held text.
        ASSERT_EQ(frames_during([&] { send(x, "update", value); }, 1), 1u);
        ASSERT_TRUE(sim.last_frame());
        EXPECT_GT(lit(*sim.last_frame()), 0u) << "the text shows";
    }
}

TEST_F(Handlers_Test, DumpEndsWithTheLiveMasterFlag) {
    t_object* x = make("Dumper @m4l 1");
    rec.clear();
    send(x, "dump");
    // The dump's outlet-3 messages in order. The last is the live master flag, 0 here even with
    // @m4l 1, and its text keeps a trailing newline.
    const std::vector<std::string> info = texts(3, x);
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info.back(), "info live_master: 0\n");
}

}  // namespace
