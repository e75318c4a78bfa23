#include "Text_Fuzz.h"

#include <algorithm>
#include <memory>

#include "Fuzz_Output.h"
#include "Lumadeck_Instance.h"
#include "Text_Matrix.h"
#include "max_host.h"

namespace {

// The selectors a line may start with; other lines are skipped.
bool known_selector(const std::string& s) {
    return s == "text" || s == "mtext" || s == "prop" || s == "note" || s == "mnote";
}

void set_all_features(Lumadeck::Features& f, bool on) {
    for (bool* flag : {&f.has_fg, &f.has_bg, &f.has_erase, &f.has_overlay, &f.has_auto_fg, &f.has_view, &f.has_dims,
                       &f.has_font, &f.has_face, &f.has_size, &f.has_align, &f.has_note, &f.has_groups,
                       &f.has_capture})
        *flag = on;
}

}  // namespace

const std::vector<Text_Fuzz::Layout>& Text_Fuzz::layouts() {
    static const std::vector<Layout> all = {
        {"Session", Lumadeck::Mode::Text, 8, 10, true, false},
        {"Session", Lumadeck::Mode::Text, 8, 10, true, true},
        {"Plain", Lumadeck::Mode::Text, 0, 0, false, false},
        {"Push1", Lumadeck::Mode::Push1, 0, 0, true, false},
        {"Matrix", Lumadeck::Mode::Matrix, 0, 0, true, false},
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
        if (atom_setparse(&ac, &av, line.c_str()) != 0 || ac < 1) {
            sysmem_freeptr(av);
            continue;
        }
        const std::string selector = atom_getsym(&av[0])->s_name;
        if (known_selector(selector)) messages.push_back({selector, AtomList(nullptr, short(std::min(ac - 1, 32767L)), av + 1, false)});
        sysmem_freeptr(av);
    }
    return messages;
}

void Text_Fuzz::play(const Layout& layout, const std::vector<Message>& messages) {
    Fuzz_Output out;
    Lumadeck engine(nullptr, &out, layout.name, "1.0", 0);
    set_all_features(engine.features, layout.all_features);
    engine.on_timer = layout.on_timer;
    Lumadeck_Instance* inst = engine.get_instance(0);
    if (!inst) return;
    inst->mode(layout.mode, false);
    Text_Matrix* main = inst->get_matrix(0);
    if (main && layout.cells_x > 0) main->set_dims(layout.cells_x, layout.cells_y, 0, 0, 0, 0, 0, 0, 2, 1, false);
    for (const Message& m : messages) {
        if (m.selector != "prop") continue;
        const long n = m.args.size();
        const atom* av = m.args.argv();
        if (n < 1) continue;
        const std::string target = atom_getsym(&av[0])->s_name;
        if (Text_Matrix* matrix = inst->get_matrix(inst->current_matrix))
            matrix->prop(m.args, target == "mtext" || target == "mnote");
    }
}

int Text_Fuzz::run(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t n = layouts().size();
    const Layout& layout = layouts()[(data[0] + 256u - uint8_t(LAYOUT_ZERO)) % n];
    const std::vector<Message> messages = parse(data + 1, size - 1);
    if (!messages.empty()) play(layout, messages);
    return 0;
}
