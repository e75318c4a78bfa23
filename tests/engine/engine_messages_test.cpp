// The engine's message operations: instance resolution for every label,
// the grammars handed to the instance, the sysex test of `list`, redraw and
// update, the viewport store and gate, what each message logs, and the dump.
#include <climits>
#include <functional>

#include "AtomList.h"
#include "Engine_Test.h"
#include "text/Text_Matrix.h"

namespace {

// Builds an AtomList by pushing each string in order, so a message's text arguments can be written
// as a brace list.
AtomList words(std::initializer_list<const char*> texts) {
    AtomList list;
    for (const char* t : texts) list.push(t);
    return list;
}

// Pairs a message with a call that takes the engine and an instance number. The label must match
// the prefix the engine writes in its error line, because the invalid-instance test builds "label:
// Invalid instance: N" from it.
struct Operation {
    const char* label;
    std::function<bool(Lumadeck&, int)> call;
};

// One entry for each message operation. Each call has fixed arguments and only the instance number
// varies. An operation added here is covered by both the invalid-instance test and the -1 test.
const Operation OPERATIONS[] = {
    {"text", [](Lumadeck& e, int i) { return e.text(i, words({"0", "0", "hello"}), false); }},
    {"note", [](Lumadeck& e, int i) { return e.note(i, words({"clear"}), false); }},
    {"prop", [](Lumadeck& e, int i) { return e.prop(i, words({"fg"})); }},
    {"list", [](Lumadeck& e, int i) { return e.list(i, AtomList(std::vector<int>{240, 71, 127})); }},
    {"matrix", [](Lumadeck& e, int i) { return e.matrix(i, words({"m"})); }},
    {"fill", [](Lumadeck& e, int i) { return e.fill(i, 0xFFFF); }},
    {"mode", [](Lumadeck& e, int i) { return e.mode(i, Lumadeck::Mode::Text, false); }},
    {"redraw", [](Lumadeck& e, int i) { return e.redraw(i, true); }},
    {"update", [](Lumadeck& e, int i) { return e.update(i, 5); }},
    {"snapshot", [](Lumadeck& e, int i) { return e.snapshot(i, "x"); }},
};

class Messages : public Engine_Test {
protected:
    // Every test starts with an opened app whose link is open and whose instance 0 exists. The
    // dump test relies on both: "usb_is_open: 1" and "Instance: 0".
    void SetUp() override {
        Engine_Test::SetUp();
        app = &open_app("Messages");
        engine = app->engine.get();
    }
    Fake_App* app = nullptr;
    Lumadeck* engine = nullptr;
};

// Slot 0 holds the app's instance, so the empty slots 1 and 3 are refused just like numbers that
// are out of range or extreme. The output is cleared on each pass, so the check sees exactly the
// one error line from this call. no_frame shows that a refused call sends nothing to the
// controller.
TEST_F(Messages, InstancesOutsideTheSlotsAreInvalidForEveryOperation) {
    for (const Operation& op : OPERATIONS) {
        for (int instance : {-2, 1, 3, 7, 8, 1000, INT_MIN}) {
            app->out.clear();
            EXPECT_TRUE(no_frame([&] { EXPECT_FALSE(op.call(*engine, instance)); })) << op.label << " " << instance;
            const std::string expected = std::string(op.label) + ": Invalid instance: " + std::to_string(instance);
            EXPECT_EQ(app->out.at("err"), std::vector<std::string>{expected});
        }
    }
}

// This only checks that -1 is never reported as an invalid instance. Other errors are allowed,
// such as "matrix" naming "m", which does not exist.
TEST_F(Messages, MinusOneIsTheActiveSlot) {
    for (const Operation& op : OPERATIONS) {
        app->out.clear();
        op.call(*engine, -1);
        EXPECT_EQ(app->out.count("err", "Invalid instance"), 0) << op.label;
    }
}

// Text, note and prop each return false and log one error, in call order. The note error names the
// name of the instance's matrix 0.
TEST_F(Messages, TheGrammarsReachTheInstance) {
    // The app has no layout: its instance is in matrix mode.
    EXPECT_FALSE(engine->text(0, words({"0", "0", "hi"}), false));
    EXPECT_FALSE(engine->note(0, words({"0", "clear"}), true));
    EXPECT_FALSE(engine->prop(0, words({"fg", "1"})));
    const std::string matrix = engine->get_instance(0)->get_matrix(0)->name;
    EXPECT_EQ(app->out.at("err"), (std::vector<std::string>{"Text not supported in Matrix mode",
                                                            "note: Not a note matrix: " + matrix,
                                                            "Unknown property type: fg"}));
    EXPECT_EQ(app->out.count("trace", "text: "), 1);
}

// In Text mode the sysex line is refused and sends no frame. In Push1 mode it is taken, one frame
// goes out, and cell (0, 0) of the Push1 matrix holds "A". Float lists, lists that do not start
// like sysex, and empty lists return false and log no error.
TEST_F(Messages, ListReachesThePush1EmulationOnlyForSysex) {
    const AtomList line(std::vector<int>{240, 71, 127, 21, 24, 0, 69, 0, 65, 247});
    Lumadeck_Instance* inst = engine->get_instance(0);
    inst->mode(Lumadeck::Mode::Text, false);
    EXPECT_TRUE(no_frame([&] { EXPECT_FALSE(engine->list(0, line)); }));
    inst->mode(Lumadeck::Mode::Push1, false);
    one_frame([&] { EXPECT_TRUE(engine->list(0, line)); });
    EXPECT_EQ(inst->get_p1_matrix()->get_cell(0, 0)->text, "A");
    app->out.clear();
    AtomList as_float(std::vector<double>{240.0, 71.0});
    EXPECT_FALSE(engine->list(0, as_float));
    EXPECT_FALSE(engine->list(0, AtomList(std::vector<int>{1, 2, 3})));
    EXPECT_FALSE(engine->list(0, AtomList()));
    EXPECT_EQ(app->out.at("err"), std::vector<std::string>{});
}

// The return value reports whether the instance changed. The first redraw draws the dirty cell and
// sends it. A second unforced redraw finds nothing dirty, returns false and sends nothing, and so
// does UNLOCK with nothing pending.
TEST_F(Messages, RedrawAndUpdateRefreshOnlyWhenTheInstanceChanged) {
    Lumadeck_Instance* inst = engine->get_instance(0);
    inst->mode(Lumadeck::Mode::Text, false);
    Text_Cell* cell = inst->get_matrix(0)->get_cell(0, 0);
    cell->text = "R";
    cell->dirty = true;
    one_frame([&] { EXPECT_TRUE(engine->redraw(0, false)); });
    // Nothing dirty, not forced: no change, no frame.
    EXPECT_TRUE(no_frame([&] { EXPECT_FALSE(engine->redraw(0, false)); }));
    EXPECT_TRUE(no_frame([&] { EXPECT_FALSE(engine->update(0, Lumadeck_Instance::UNLOCK)); }));
    // A forced redraw on a closed link changes the instance and sends nothing.
    manager->get_USB()->close();
    // The redraw returns true while no frame goes out, so a true result does not mean that a frame
    // was sent.
    EXPECT_TRUE(no_frame([&] { EXPECT_TRUE(engine->redraw(0, true)); }));
}

// Each -1 keeps the stored value. The first call stores 10, 20, 100, 50, 5, 6, 30. The second
// changes only y to 40, which gives 10, 40, 100, 50, 5, 6, 30.
TEST_F(Messages, ViewportValuesAreStoredMinusOneKeeps) {
    engine->set_m4l_viewport(0, true, 10, 20, 100, 50, 5, 6, 30);
    engine->set_m4l_viewport(0, true, -1, 40, -1, -1, -1, -1, -1);
    const Lumadeck::Viewport& v = engine->viewport;
    EXPECT_EQ((std::vector<int>{v.x, v.y, v.w, v.h, v.xo, v.yo, v.fade}),
              (std::vector<int>{10, 40, 100, 50, 5, 6, 30}));
    // The gate is closed while the banner shows: the values are stored all the same.
    engine->banner_time = 2;
    engine->set_m4l_viewport(0, true, 1, 2, 3, 4, 0, 0, -1);
    EXPECT_EQ(v.x, 1);
    // banner_time is reset so the calls that follow run with the gate open again.
    engine->banner_time = 0;
    engine->close_m4l_viewport(0);
    engine->full_m4l_viewport(0);
    engine->restore_m4l_viewport(-1);
    // Without the sharing library the stored viewport is all that changes.
    EXPECT_EQ(app->out.at("err"), std::vector<std::string>{});
}

// What each message logs of what it received: the lines a user reads with
// debug on.
TEST_F(Messages, EachMessageLogsWhatItReceived) {
    // A debug line prefix and how many times it must appear for one case.
    struct Line {
        const char* text;
        int count;
    };
    // A description used in failure messages, the messages to send, and the debug lines they must
    // produce.
    struct Case {
        const char* what;
        std::function<void(Lumadeck&)> send;
        std::vector<Line> lines;
    };
    const AtomList sysex(std::vector<int>{240, 71, 127, 21, 24, 0, 69, 0, 65, 247});
    const Case cases[] = {
        {"text in matrix mode", [](Lumadeck& e) { e.text(0, words({"0", "0", "hi"}), false); },
         {{"text:  - 3: 0, 0, hi, tid: 0x", 1}}},
        {"prop in matrix mode", [](Lumadeck& e) { e.prop(0, words({"fg", "1"})); }, {{"prop: res: 0, ", 1}}},
        {"a display list in text mode",
         [&](Lumadeck& e) {
             // The engine is shared by every case in this test, so the instance stays in Text mode
             // for the cases after this one.
             e.get_instance(0)->mode(Lumadeck::Mode::Text, false);
             e.list(0, sysex);
         },
         {{"list: 10: 240, 71, 127, 21, 24", 2}}},  // the engine's line and the instance's
        {"lists that are no sysex",
         [](Lumadeck& e) {
             e.list(0, AtomList(std::vector<double>{240.0, 71.0}));
             e.list(0, AtomList(std::vector<int>{1, 2, 3}));
             e.list(0, AtomList());
         },
         {{"list: ", 3}}},
        {"viewports",
         [](Lumadeck& e) {
             e.set_m4l_viewport(0, true, -1, 40, -1, -1, -1, -1, -1);
             e.close_m4l_viewport(0);
             e.full_m4l_viewport(0);
             e.restore_m4l_viewport(-1);
         },
         {{"set_m4l_viewport: x: -1, y: 40, w: -1, h: -1, xo: -1, yo: -1, fade: -1", 1},
          {"close_m4l_viewport", 1},
          {"full_m4l_viewport", 1},
          {"restore_m4l_viewport", 1}}},
        {"a matrix name that names nothing", [](Lumadeck& e) { e.matrix(0, words({"nothing_here"})); },
         {{"render matrix: nothing_here, found: 0", 1}}},
        {"a matrix name that names no matrix",
         [](Lumadeck& e) {
             // A registered object that is not a matrix makes the name lookup report "found: 1"
             // while the render is still refused. The object is freed afterwards so the name does
             // not stay registered.
             void* render = jit_object_new(gensym("jit_gl_render"), nullptr);
             jit_object_register(render, gensym("not_a_matrix"));
             e.matrix(0, words({"not_a_matrix"}));
             jit_object_free(render);
         },
         {{"render matrix: not_a_matrix, found: 1", 1}}},
        {"a snapshot of a name that names nothing", [](Lumadeck& e) { e.snapshot(0, "no_such_matrix"); },
         {{"snapshot matrix: no_such_matrix, found: 0", 1}}},
    };
    // Each case clears the output first, so the counts cover only the lines of that case.
    for (const Case& c : cases) {
        app->out.clear();
        c.send(*engine);
        for (const Line& l : c.lines) EXPECT_EQ(app->out.count("debug", l.text), l.count) << c.what << ": " << l.text;
    }
}

TEST_F(Messages, DumpListsTheEngineItsInstancesFlagsAndLink) {
    // The link's probe for the sharing library has logged its line already.
    app->out.clear();
    // The expected order of the info lines is: the app line, the refresh and flags line, one line
    // for each instance, the "has_" flags line second to last, and the link line last. The size
    // check guards the indexing below.
    engine->dump();
    const std::vector<std::string> info = app->out.at("info");
    ASSERT_GE(info.size(), 5u);
    EXPECT_EQ(info[0], "App: Messages");
    EXPECT_EQ(info[1], "Refresh: 1500, on_timer: 0, m4l: 0, custom_libusb: 0, banner_time: 0");
    EXPECT_EQ(info[2], "Instance: 0, Mode: 0, update: 1, lock_count: 0");
    EXPECT_EQ(info[info.size() - 2],
              "has_fg: 0, has_bg: 0, has_erase: 0, has_overlay: 0, has_auto_fg: 0, has_view: 0, has_dims: 0, "
              "has_font: 0, has_face: 0, has_size: 0, has_align: 0, has_note: 0, has_capture: 0");
    EXPECT_EQ(info.back(), "usb_is_open: 1, shared_open: 0");

    // An engine with no host, an empty name and refresh 0 logs no "App:" line, so its first info
    // line is the refresh line, which shows 0.
    Recording_Output out;
    Lumadeck unnamed(nullptr, &out, "", "", 0);
    unnamed.dump();
    EXPECT_EQ(out.count("info", "App:"), 0);
    EXPECT_EQ(out.at("info").front(), "Refresh: 0, on_timer: 0, m4l: 0, custom_libusb: 0, banner_time: 0");
}

// create_instance returns nullptr for slot 0, which is occupied, and for 8 and -1.
// destroy_instance returns false for 9 and for the empty slot 3. Slot 3 can then be created, and
// destroying it returns true.
TEST_F(Messages, InstanceSlotsOutsideTheEngineAreRefused) {
    EXPECT_EQ(engine->create_instance(0), nullptr);
    EXPECT_EQ(engine->create_instance(8), nullptr);
    EXPECT_EQ(engine->create_instance(-1), nullptr);
    EXPECT_FALSE(engine->destroy_instance(9));
    EXPECT_FALSE(engine->destroy_instance(3));
    ASSERT_NE(engine->create_instance(3), nullptr);
    EXPECT_TRUE(engine->destroy_instance(3));
}

}  // namespace
