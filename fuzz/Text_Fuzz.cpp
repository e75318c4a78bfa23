#include "Text_Fuzz.h"

#include <algorithm>

#include "Fuzz_App.h"
#include "Fuzz_Environment.h"
#include "Fuzz_Output.h"
#include "apps/Instance_Manager.h"
#include "engine/Lumadeck_Instance.h"
#include "max_host.h"

namespace {

// The selectors a line may start with; other lines are skipped.
bool known_selector(const std::string& s) {
    return s == "text" || s == "mtext" || s == "prop" || s == "note" || s == "mnote" || s == "mode" ||
           s == "update" || s == "list" || s == "options" || s == "set_option_val" || s == "option" ||
           s == "select";
}

// The app that stands beside the fuzzed one in the manager's registry.
constexpr const char* OTHER_APP = "Other";

void set_all_features(Lumadeck::Features& f) {
    for (bool* flag : {&f.has_fg, &f.has_bg, &f.has_erase, &f.has_overlay, &f.has_auto_fg, &f.has_view, &f.has_dims,
                       &f.has_font, &f.has_face, &f.has_size, &f.has_align, &f.has_note, &f.has_groups,
                       &f.has_capture})
        *flag = true;
}

int first_long(const AtomList& args) {
    if (args.size() < 1) return 0;
    return int(std::clamp<t_atom_long>(atom_getlong(args.argv()), INT32_MIN, INT32_MAX));
}

std::string first_word(const AtomList& args) {
    return args.size() < 1 ? "" : atom_getsym(args.argv())->s_name;
}

}  // namespace

const std::vector<Text_Fuzz::Layout>& Text_Fuzz::layouts() {
    using M = Lumadeck::Mode;
    static const std::vector<Layout> all = {
        {"Session", false, M::Text, false},  {"Sequence", false, M::Text, false}, {"Notes", false, M::Text, false},
        {"Capture", false, M::Matrix, false}, {"Session", true, M::Text, true},   {"Sketch", true, M::Push1, false},
        {"Sketch", true, M::Text, false},
    };
    return all;
}

std::vector<Message_Line> Text_Fuzz::parse(const uint8_t* data, size_t size) {
    std::vector<Message_Line> messages = Message_Lines::parse(data, size, MAX_LINES);
    messages.erase(std::remove_if(messages.begin(), messages.end(),
                                  [](const Message_Line& m) { return !known_selector(m.selector); }),
                   messages.end());
    return messages;
}

// As the host object hands its messages on: the display messages to its
// engine's instance 0, the option messages to the instance manager under
// the app's name.
void Text_Fuzz::send(Lumadeck& engine, Instance_Manager& manager, const Message_Line& m) {
    if (m.selector == "text" || m.selector == "mtext") engine.text(0, m.args, m.selector == "mtext");
    else if (m.selector == "note" || m.selector == "mnote") engine.note(0, m.args, m.selector == "mnote");
    else if (m.selector == "prop") engine.prop(0, m.args);
    else if (m.selector == "list") engine.list(0, m.args);
    else if (m.selector == "mode") engine.mode(0, static_cast<Lumadeck::Mode>(first_long(m.args)), false);
    else if (m.selector == "update") engine.update(0, first_long(m.args));
    else if (m.selector == "options") manager.options(engine.name, m.args);
    else if (m.selector == "set_option_val") manager.set_option_val(engine.name, m.args);
    else if (m.selector == "option") manager.option(engine.name, m.args.size() < 1 ? 0 : atom_getlong(m.args.argv()));
    else if (m.selector == "select") manager.select(first_word(m.args), false, true);
}

// What the inputs of one layout share, made once: the output, the two
// apps, the other app's engine and the instance manager. The other app is
// master (its engine owns the menu). The fuzzed app's engine is made anew
// for each input, registered and made active, and removed at the end,
// which drops the options the input gave it too; so an input finds the
// stage as every other input finds it.
struct Text_Fuzz::Stage {
    Fuzz_Output out;
    Fuzz_App app{&out};
    Fuzz_App other_app{&out};
    Lumadeck other{&other_app, &out, OTHER_APP, "1.0", other_app.index()};
    Instance_Manager manager{&other_app, &out};

    Stage() {
        other_app.set_display(&other);
        manager.set_master(&other_app, false);
        manager.add(other.name, other.version, &other_app);
    }
};

// All made at the first input, in layout order, so that their objects are
// numbered alike in every run.
Text_Fuzz::Stage& Text_Fuzz::stage(size_t layout) {
    static std::vector<Stage*>* stages = [] {
        auto* made = new std::vector<Stage*>;  // kept for the whole run
        for (size_t i = 0; i < layouts().size(); ++i) made->push_back(new Stage);
        return made;
    }();
    return *(*stages)[layout];
}

void Text_Fuzz::play(size_t layout_index, const std::vector<Message_Line>& messages) {
    const Layout& layout = layouts()[layout_index];
    Stage& s = stage(layout_index);
    Lumadeck engine(&s.app, &s.out, layout.app, "1.0", s.app.index());
    s.app.set_display(&engine);
    if (layout.by_hand) {
        set_all_features(engine.features);
        engine.on_timer = layout.on_timer;
        if (Lumadeck_Instance* inst = engine.get_instance(0)) inst->mode(layout.mode, false);
    }
    s.manager.add(engine.name, engine.version, &s.app);
    s.manager.select(engine.name, false, true);
    for (const Message_Line& m : messages) send(engine, s.manager, m);
    // What the messages left dirty is drawn, as the refresh clock would.
    engine.refresh_display(true, true, false);
    s.manager.remove(engine.name, &s.app);
    s.app.set_display(nullptr);
}

int Text_Fuzz::run(const uint8_t* data, size_t size) {
    Fuzz_Environment::get();
    if (size < 1) return 0;
    const size_t n = layouts().size();
    // The byte's distance from '0', taken modulo 256, picks the layout.
    const size_t layout = uint8_t(data[0] - uint8_t(LAYOUT_ZERO)) % n;
    const std::vector<Message_Line> messages = parse(data + 1, size - 1);
    if (!messages.empty()) play(layout, messages);
    return 0;
}
