#include "Text_Fuzz.h"

#include <algorithm>

#include "Fuzz_Output.h"
#include "Lumadeck_Instance.h"
#include "max_host.h"

namespace {

// The selectors a line may start with; other lines are skipped.
bool known_selector(const std::string& s) {
    return s == "text" || s == "mtext" || s == "prop" || s == "note" || s == "mnote" || s == "mode" ||
           s == "update";
}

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

std::vector<Text_Fuzz::Message> Text_Fuzz::parse(const uint8_t* data, size_t size) {
    std::vector<Message> messages;
    size_t start = 0;
    while (start < size && messages.size() < MAX_LINES) {
        size_t end = start;
        while (end < size && data[end] != '\n' && data[end] != '\0') ++end;
        const std::string line(reinterpret_cast<const char*>(data) + start, end - start);
        start = end + 1;
        long ac = 0;
        atom* av = nullptr;
        if (atom_setparse(&ac, &av, line.c_str()) == 0 && ac >= 1) {
            const std::string selector = atom_getsym(&av[0])->s_name;
            const short argc = short(std::min(ac - 1, 32767L));
            if (known_selector(selector)) messages.push_back({selector, AtomList(nullptr, argc, av + 1, false)});
        }
        sysmem_freeptr(av);
    }
    return messages;
}

// As the host object hands its messages to the engine: instance 0.
void Text_Fuzz::send(Lumadeck& engine, const Message& m) {
    if (m.selector == "text" || m.selector == "mtext") engine.text(0, m.args, m.selector == "mtext");
    else if (m.selector == "note" || m.selector == "mnote") engine.note(0, m.args, m.selector == "mnote");
    else if (m.selector == "prop") engine.prop(0, m.args);
    else if (m.selector == "mode") engine.mode(0, static_cast<Lumadeck::Mode>(first_long(m.args)), false);
    else if (m.selector == "update") engine.update(0, first_long(m.args));
}

void Text_Fuzz::play(const Layout& layout, const std::vector<Message>& messages) {
    Fuzz_Output out;
    Lumadeck engine(nullptr, &out, layout.app, "1.0", 0);
    if (layout.by_hand) {
        set_all_features(engine.features);
        engine.on_timer = layout.on_timer;
        if (Lumadeck_Instance* inst = engine.get_instance(0)) inst->mode(layout.mode, false);
    }
    for (const Message& m : messages) send(engine, m);
    // What the messages left dirty is drawn, as the refresh clock would.
    engine.refresh_display(true, true, false);
}

int Text_Fuzz::run(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t n = layouts().size();
    const Layout& layout = layouts()[(data[0] + 256u - uint8_t(LAYOUT_ZERO)) % n];
    const std::vector<Message> messages = parse(data + 1, size - 1);
    if (!messages.empty()) play(layout, messages);
    return 0;
}
