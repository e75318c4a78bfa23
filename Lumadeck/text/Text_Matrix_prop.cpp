// The property keywords of a text matrix: the "prop" message body and the
// per-cell setters it drives. Kept apart from the drawing code of the
// matrix; the class is the same.
#include <algorithm>
#include <cstring>

#include "AtomList.h"
#include "text/Cell_Address.h"
#include "Critical_Region.h"
#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Instance.h"
#include "text/Text_Matrix.h"

namespace {

// "dims" through this path: a grid of at most 12 x 12, laid over the whole
// display with the default separators.
constexpr int32_t PROP_DIMS_MAX = 12;
constexpr int32_t PROP_DIMS_SEP_X = 2, PROP_DIMS_SEP_Y = 1;
// Column and row of a bar entry packed into one number, for the log lines.
constexpr int64_t VIEW_INDEX_ROW = 64;
constexpr int64_t ALL_CELLS = -1;
constexpr long VIEW_GROUP = 3, RANGE_VIEW_GROUP = 5;

int32_t clamp_int32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int32_t read_int(const atom* a) {
    return clamp_int32(atom_getlong(a));
}

float read_float(const atom* a) {
    return float(atom_getfloat(a));
}

// Stores a colour; true when any component differed (exact comparison).
bool store_colour(float* to, const float* from) {
    const bool changed = !std::equal(from, from + 4, to);
    std::copy(from, from + 4, to);
    return changed;
}

// A keyword may draw and refresh, which reaches the host's matrix objects:
// the critical region comes first, then the matrix's mutex.
class Matrix_Lock {
public:
    explicit Matrix_Lock(std::recursive_mutex& mutex) : guard(mutex) {}

private:
    Critical_Region region;
    std::lock_guard<std::recursive_mutex> guard;
};

}  // namespace

// One "prop" body as the keyword handlers read it: the keyword at atom
// p + 1 and its arguments from p + 2, where p is 1 when the body carries a
// matrix slot. Counts are signed and never below zero.
struct Text_Matrix::Prop_Call {
    Prop_Call(const AtomList& list, bool has_index)
        : av(list.argv()), count(av ? std::max(list.size(), 0L) : 0), first(has_index ? 3 : 2) {
        if (count >= first) keyword = atom_getsym(&av[first - 1])->s_name;
    }

    long arg_count() const { return count > first ? count - first : 0; }
    const atom* arg(long i) const { return av + first + i; }

    const atom* av;
    long count;
    long first;
    const char* keyword = nullptr;  // null when the body ends before it
};

// A per-cell setter: its keyword, the layout flag it needs (null: always
// allowed), the size of its argument groups and the cell field it writes.
struct Text_Matrix::Cell_Setter {
    enum Field { FG, BG, OVERLAY, ERASE, ALIGN, FONT, FACE, SIZE, AUTO_FG, USE_ERASE, FIELDS };

    const char* keyword;
    const char* log_name;  // the setter's debug line
    const char* caller;    // the name in the cell-range update line
    Feature_Flag flag;
    long group;
    Field field;
};

struct Text_Matrix::Keyword {
    const char* name;
    int setter;  // a per-cell setter's field, or -1 for the handler
    Keyword_Handler handler;
};

const Text_Matrix::Cell_Setter& Text_Matrix::setter(int field) {
    using F = Lumadeck::Features;
    using S = Cell_Setter;
    static const Cell_Setter table[S::FIELDS] = {
        {"fg", "text_fg", "fg", &F::has_fg, 6, S::FG},
        {"bg", "text_bg", "bg", &F::has_bg, 6, S::BG},
        {"overlay", "text_overlay", "overlay", &F::has_overlay, 6, S::OVERLAY},
        {"erase", "text_erase", "erase", &F::has_erase, 6, S::ERASE},
        {"align", "text_align", "align", &F::has_align, 3, S::ALIGN},
        {"font", "text_font", "font", &F::has_font, 3, S::FONT},
        {"face", "text_face", "face", &F::has_face, 3, S::FACE},
        {"size", "text_size", "size", &F::has_size, 3, S::SIZE},
        {"auto_fg", "text_auto_fg", "auto_fg", &F::has_auto_fg, 3, S::AUTO_FG},
        {"use_erase", "text_set_bar_pce_erase", "set_bar_pce_erase", nullptr, 3, S::USE_ERASE},
    };
    return table[field];
}

// The keywords in the order they are compared; the first equal one wins.
const Text_Matrix::Keyword* Text_Matrix::find_keyword(const char* name) {
    using S = Cell_Setter;
    using T = Text_Matrix;
    static const Keyword table[] = {
        {"fg", S::FG, nullptr},
        {"bg", S::BG, nullptr},
        {"overlay", S::OVERLAY, nullptr},
        {"erase", S::ERASE, nullptr},
        {"align", S::ALIGN, nullptr},
        {"font", S::FONT, nullptr},
        {"face", S::FACE, nullptr},
        {"size", S::SIZE, nullptr},
        {"view", -1, &T::set_view},
        {"rview", -1, &T::set_range_view},
        {"auto_fg", S::AUTO_FG, nullptr},
        {"groups", -1, &T::set_groups},
        {"highlight_row", -1, &T::set_highlight_row},
        {"highlight_col", -1, &T::set_highlight_col},
        {"highlight_col_colour", -1, &T::set_highlight_col_colour},
        {"highlight_row_colour", -1, &T::set_highlight_row_colour},
        {"show_highlight", -1, &T::set_show_highlight},
        {"clear_highlight", -1, &T::clear_highlight},
        {"groups_use_clip_colour", -1, &T::set_groups_use_clip_colour},
        {"use_erase", S::USE_ERASE, nullptr},
        {"dims", -1, &T::set_dims_prop},
    };
    for (const Keyword& k : table)
        if (std::strcmp(k.name, name) == 0) return &k;
    return nullptr;
}

// ---------------------------------------------------------------- dispatch

bool Text_Matrix::prop(const AtomList& list, bool has_index) {
    const Matrix_Lock lock(mutex);
    const Prop_Call call(list, has_index);
    IMAX_Lumadeck_Output* out = output();
    if (!call.keyword) {
        if (out) out->err("prop: %s: Missing property keyword", name.c_str());
        return false;
    }
    const Keyword* k = find_keyword(call.keyword);
    if (!k) {
        if (out) out->err("Unknown property for 'text': %s", call.keyword);
        return complete_prop(call.keyword, Prop_Outcome::UNKNOWN);
    }
    const Prop_Outcome outcome = k->setter >= 0 ? apply_setter(setter(k->setter), call) : (this->*k->handler)(call);
    return complete_prop(call.keyword, outcome);
}

// Anything left dirty is drawn now, unless the keyword drew already; a
// keyword refused for its arguments changed nothing, but cells left dirty
// by earlier messages are drawn all the same.
bool Text_Matrix::complete_prop(const char* keyword, Prop_Outcome outcome) {
    IMAX_Lumadeck_Output* out = output();
    const bool processed = outcome != Prop_Outcome::UNKNOWN;
    const bool force_update = outcome == Prop_Outcome::SHOWN;
    if (out)
        out->debug("matrix: %s, prop: %s, processed: %d, force_update: %d", name.c_str(), keyword, processed,
                   force_update);
    if (!processed) return false;
    const int count = force_update ? 1 : refresh(false, false, "prop");
    if (count != 0) {
        if (out) out->debug("matrix: %s, Updated %d for text:%s", name.c_str(), count, keyword);
        return true;
    }
    if (out)
        out->debug("matrix: %s, No update for prop: %s, num_dirty: %d, is_updating: %d", name.c_str(), keyword,
                   get_num_dirty(), int(inst && inst->updating));
    return false;
}

bool Text_Matrix::allows(Feature_Flag flag) const {
    if (!flag) return true;
    return inst && inst->engine && inst->engine->features.*flag;
}

bool Text_Matrix::refreshes_on_timer() const {
    return inst && inst->engine && inst->engine->on_timer;
}

// A keyword that needs `needed` arguments and has fewer changes nothing.
bool Text_Matrix::has_args(const Prop_Call& call, long needed) {
    if (call.arg_count() >= needed) return true;
    if (IMAX_Lumadeck_Output* out = output())
        out->err("%s: Missing arguments: %ld of %ld", call.keyword ? call.keyword : "prop", call.arg_count(), needed);
    return false;
}

// The number of whole argument groups; -1, logged, when the arguments are
// none or do not divide into groups.
long Text_Matrix::whole_groups(const Prop_Call& call, long group) {
    const long n = call.arg_count();
    if (n > 0 && n % group == 0) return n / group;
    if (IMAX_Lumadeck_Output* out = output())
        out->err("%s: Invalid argument count: %ld, groups of %ld", call.keyword ? call.keyword : "prop", n, group);
    return -1;
}

// ---------------------------------------------------------------- per-cell setters

Text_Matrix::Prop_Outcome Text_Matrix::apply_setter(const Cell_Setter& s, const Prop_Call& call) {
    if (!allows(s.flag)) return Prop_Outcome::IGNORED;
    if (IMAX_Lumadeck_Output* out = output()) out->debug("%s: %d", s.log_name, int(call.count));
    const long groups = whole_groups(call, s.group);
    if (groups < 0) return Prop_Outcome::REJECTED;
    for (long g = 0; g < groups; ++g) set_group(s, call.arg(g * s.group));
    return Prop_Outcome::DONE;
}

// One group: the column and row addresses, then the value for each cell.
void Text_Matrix::set_group(const Cell_Setter& s, const atom* group) {
    const Cell_Address cols = Cell_Address::read(&group[0], cells_x);
    const Cell_Address rows = Cell_Address::read(&group[1], cells_y);
    const atom* value = &group[2];
    auto visit = [&](auto op) { update(s.caller, cols.first, rows.first, cols.end(), rows.end(), op); };
    switch (s.field) {
    case Cell_Setter::FG:
    case Cell_Setter::BG:
    case Cell_Setter::ERASE:
    case Cell_Setter::OVERLAY: {
        const float c[4] = {read_float(&value[0]), read_float(&value[1]), read_float(&value[2]), read_float(&value[3])};
        if (s.field == Cell_Setter::OVERLAY) {
            // A colour change under the same alpha does not call for a redraw.
            visit([&c](Text_Cell& cell) {
                const bool alpha_changed = cell.overlay[3] != c[3];
                store_colour(cell.overlay, c);
                cell.dirty = cell.dirty || alpha_changed;
            });
            break;
        }
        visit([&c, &s](Text_Cell& cell) {
            float* field = s.field == Cell_Setter::FG ? cell.fg : s.field == Cell_Setter::BG ? cell.bg : cell.erase;
            if (store_colour(field, c)) cell.dirty = true;
        });
        break;
    }
    case Cell_Setter::ALIGN:
    case Cell_Setter::SIZE: {
        const int32_t n = read_int(value);
        const bool is_align = s.field == Cell_Setter::ALIGN;
        visit([n, is_align](Text_Cell& cell) {
            (is_align ? cell.align : cell.size) = n;
            cell.dirty = true;
        });
        break;
    }
    case Cell_Setter::FONT:
    case Cell_Setter::FACE: {
        // A number names no font: the empty name.
        const char* text = atom_getsym(value)->s_name;
        const bool is_font = s.field == Cell_Setter::FONT;
        visit([text, is_font](Text_Cell& cell) {
            (is_font ? cell.font : cell.face) = text;
            cell.dirty = true;
        });
        break;
    }
    case Cell_Setter::AUTO_FG:
    case Cell_Setter::USE_ERASE: {
        // Shown at the cell's next redraw; the cell is not marked.
        const bool on = atom_getlong(value) != 0;
        const bool is_auto = s.field == Cell_Setter::AUTO_FG;
        visit([on, is_auto](Text_Cell& cell) { (is_auto ? cell.auto_fg : cell.use_erase) = on; });
        break;
    }
    case Cell_Setter::FIELDS: break;
    }
}

void Text_Matrix::fg(const AtomList& list, bool has_index) {
    const Matrix_Lock lock(mutex);
    apply_setter(setter(Cell_Setter::FG), Prop_Call(list, has_index));
}

void Text_Matrix::bg(const AtomList& list, bool has_index) {
    const Matrix_Lock lock(mutex);
    apply_setter(setter(Cell_Setter::BG), Prop_Call(list, has_index));
}

void Text_Matrix::overlay(const AtomList& list, bool has_index) {
    const Matrix_Lock lock(mutex);
    apply_setter(setter(Cell_Setter::OVERLAY), Prop_Call(list, has_index));
}

void Text_Matrix::erase(const AtomList& list, bool has_index) {
    const Matrix_Lock lock(mutex);
    apply_setter(setter(Cell_Setter::ERASE), Prop_Call(list, has_index));
}

void Text_Matrix::align(const AtomList& list, bool has_index) {
    const Matrix_Lock lock(mutex);
    apply_setter(setter(Cell_Setter::ALIGN), Prop_Call(list, has_index));
}

void Text_Matrix::font(const AtomList& list, bool has_index) {
    const Matrix_Lock lock(mutex);
    apply_setter(setter(Cell_Setter::FONT), Prop_Call(list, has_index));
}

void Text_Matrix::face(const AtomList& list, bool has_index) {
    const Matrix_Lock lock(mutex);
    apply_setter(setter(Cell_Setter::FACE), Prop_Call(list, has_index));
}

void Text_Matrix::size(const AtomList& list, bool has_index) {
    const Matrix_Lock lock(mutex);
    apply_setter(setter(Cell_Setter::SIZE), Prop_Call(list, has_index));
}

void Text_Matrix::auto_fg(const AtomList& list, bool has_index) {
    const Matrix_Lock lock(mutex);
    apply_setter(setter(Cell_Setter::AUTO_FG), Prop_Call(list, has_index));
}

void Text_Matrix::set_bar_pce_erase(const AtomList& list, bool has_index) {
    const Matrix_Lock lock(mutex);
    apply_setter(setter(Cell_Setter::USE_ERASE), Prop_Call(list, has_index));
}

void Text_Matrix::groups(const AtomList& list, bool has_index) {
    const Matrix_Lock lock(mutex);
    set_groups(Prop_Call(list, has_index));
}

Text_Matrix::Prop_Outcome Text_Matrix::set_groups(const Prop_Call& call) {
    if (!allows(&Lumadeck::Features::has_groups)) return Prop_Outcome::IGNORED;
    if (IMAX_Lumadeck_Output* out = output()) out->debug("text_groups: %d", int(call.count));
    groups(call.arg_count(), call.arg_count() > 0 ? call.arg(0) : nullptr);
    return Prop_Outcome::DONE;
}

// ---------------------------------------------------------------- bar values

bool Text_Matrix::view(const AtomList& list, bool has_index) {
    const Matrix_Lock lock(mutex);
    return apply_view(Prop_Call(list, has_index), false) == Prop_Outcome::SHOWN;
}

bool Text_Matrix::range_view(const AtomList& list, bool has_index) {
    const Matrix_Lock lock(mutex);
    return apply_view(Prop_Call(list, has_index), true) == Prop_Outcome::SHOWN;
}

Text_Matrix::Prop_Outcome Text_Matrix::set_view(const Prop_Call& call) {
    return apply_view(call, false);
}

Text_Matrix::Prop_Outcome Text_Matrix::set_range_view(const Prop_Call& call) {
    return apply_view(call, true);
}

// Entries are taken from the last to the first and each cell takes the
// first value it meets, so when one message names a cell twice its last
// naming wins. Which cells were set is kept per cell: an entry for a whole
// row or column and one for a single cell of it are told apart.
Text_Matrix::Prop_Outcome Text_Matrix::apply_view(const Prop_Call& call, bool ranged) {
    if (!allows(&Lumadeck::Features::has_view)) return Prop_Outcome::IGNORED;
    IMAX_Lumadeck_Output* out = output();
    if (out) out->debug(ranged ? "range_text_view: %d" : "text_view: %d", int(call.count));
    std::vector<char> seen(size_t(cells_x) * size_t(cells_y), 0);
    const long entries = whole_groups(call, ranged ? RANGE_VIEW_GROUP : VIEW_GROUP);
    if (entries < 0) return Prop_Outcome::REJECTED;
    if (out) out->trace("Entries: %d", int(entries));
    bool shown = false;
    for (long e = entries - 1; e >= 0; --e) shown = view_entry(call, e, ranged, seen) || shown;
    return shown ? Prop_Outcome::SHOWN : Prop_Outcome::DONE;
}

// Applies one entry to the cells it names that no later entry set. True
// when it was applied while the display refreshes on every change.
bool Text_Matrix::view_entry(const Prop_Call& call, long entry, bool ranged, std::vector<char>& seen) {
    IMAX_Lumadeck_Output* out = output();
    const atom* a = call.arg(entry * (ranged ? RANGE_VIEW_GROUP : VIEW_GROUP));
    const int64_t x = atom_getlong(&a[0]), y = atom_getlong(&a[1]);
    const int32_t v = read_int(&a[2]);
    if (x < ALL_CELLS || y < ALL_CELLS || x >= cells_x || y >= cells_y) {
        if (out)
            out->err(ranged ? "range_view: Invalid cell: %dx%d" : "view: Invalid cell: %dx%d", clamp_int32(x),
                     clamp_int32(y));
        return false;
    }
    const int64_t index = y * VIEW_INDEX_ROW + x;
    if (out)
        out->trace("processing: %d, x: %d, y: %d, index: %d, v: %d", int(entry), int(x), int(y), int(index), v);
    const Cell_Address cols = Cell_Address::of_number(x, cells_x), rows = Cell_Address::of_number(y, cells_y);
    bool fresh = false;
    for (int64_t r = rows.first; r <= rows.last && !fresh; ++r)
        for (int64_t c = cols.first; c <= cols.last && !fresh; ++c) fresh = !seen[size_t(r * cells_x + c)];
    if (!fresh) {
        if (out) out->trace("Skipping %d as already updated in this command", int(index));
        return false;
    }
    const bool timer = refreshes_on_timer();
    const int32_t start = ranged ? read_int(&a[3]) : 0, end = ranged ? read_int(&a[4]) : 0;
    update("", cols.first, rows.first, cols.end(), rows.end(), [&](Text_Cell& cell) {
        char& mark = seen[size_t(cell.row) * size_t(cells_x) + size_t(cell.col)];
        if (mark) return;
        mark = 1;
        const int32_t old = cell.v;
        cell.v = v;
        if (ranged) cell.range_start = start, cell.range_end = end;
        cell.value_changed = old != v;
        if (timer) cell.dirty = true;
        else if (old != v) render(cell);
    });
    return !timer;
}

// ---------------------------------------------------------------- highlights and groups

Text_Matrix::Prop_Outcome Text_Matrix::set_highlight_row(const Prop_Call& call) {
    return move_highlight(call, true);
}

Text_Matrix::Prop_Outcome Text_Matrix::set_highlight_col(const Prop_Call& call) {
    return move_highlight(call, false);
}

// A first highlight is drawn at once. Moving one paints the old out and
// marks its cells for a redraw before the new one is drawn.
Text_Matrix::Prop_Outcome Text_Matrix::move_highlight(const Prop_Call& call, bool row) {
    if (!has_args(call, 1)) return Prop_Outcome::REJECTED;
    const int32_t n = read_int(call.arg(0));
    if (IMAX_Lumadeck_Output* out = output()) out->debug(row ? "hightlight_row: %d" : "hightlight_col: %d", n);
    int32_t& current = row ? highlight_row : highlight_col;
    if (current == -1) {
        current = n;
        if (n != -1) draw_highlights(nullptr, false, pulse_intensity);
        return Prop_Outcome::SHOWN;
    }
    draw_highlights(nullptr, true, pulse_intensity);
    if (row) update("highlight_row", 0, current, cells_x, int64_t(current) + 1, [](Text_Cell& c) { c.dirty = true; });
    else update("highlight_col", current, 0, int64_t(current) + 1, cells_y, [](Text_Cell& c) { c.dirty = true; });
    current = n;
    if (n != -1) draw_highlights(nullptr, false, pulse_intensity);
    return Prop_Outcome::DONE;
}

Text_Matrix::Prop_Outcome Text_Matrix::set_highlight_col_colour(const Prop_Call& call) {
    if (!has_args(call, 3)) return Prop_Outcome::REJECTED;
    for (int i = 0; i < 3; ++i) highlight_col_colour[i] = read_float(call.arg(i));
    if (!show_highlight_col) return Prop_Outcome::DONE;
    draw_highlights(nullptr, false, pulse_intensity);
    return Prop_Outcome::SHOWN;
}

Text_Matrix::Prop_Outcome Text_Matrix::set_highlight_row_colour(const Prop_Call& call) {
    if (!has_args(call, 3)) return Prop_Outcome::REJECTED;
    for (int i = 0; i < 3; ++i) highlight_row_colour[i] = read_float(call.arg(i));
    if (!show_highlight_row) return Prop_Outcome::DONE;
    draw_highlights(nullptr, false, pulse_intensity);
    return Prop_Outcome::SHOWN;
}

Text_Matrix::Prop_Outcome Text_Matrix::set_show_highlight(const Prop_Call& call) {
    if (!has_args(call, 1)) return Prop_Outcome::REJECTED;
    const t_atom_long n = atom_getlong(call.arg(0));
    draw_overlay(nullptr, true, true, true);
    update("show_highlight", 0, 0, cells_x, cells_y, [](Text_Cell& c) { c.dirty = true; });
    show_highlight_row = n == 1 || n == 4 || n == 5 || n == 7;
    show_highlight_col = n == 2 || n == 4 || n == 6 || n == 7;
    show_groups = n == 3 || n == 5 || n == 6 || n == 7;
    draw_overlay(nullptr, true, true, false);
    return Prop_Outcome::DONE;
}

// Paints the shown highlights and connectors out; their settings stay, so
// the next drawing of the highlights brings them back.
Text_Matrix::Prop_Outcome Text_Matrix::clear_highlight(const Prop_Call&) {
    draw_overlay(nullptr, true, true, true);
    return Prop_Outcome::DONE;
}

Text_Matrix::Prop_Outcome Text_Matrix::set_groups_use_clip_colour(const Prop_Call& call) {
    if (!has_args(call, 1)) return Prop_Outcome::REJECTED;
    const bool on = atom_getlong(call.arg(0)) == 1;
    if (!show_groups) {
        groups_use_clip_colour = on;
        return Prop_Outcome::DONE;
    }
    draw_overlay(nullptr, true, false, true);
    groups_use_clip_colour = on;
    draw_overlay(nullptr, true, false, false);
    return Prop_Outcome::SHOWN;
}

// ---------------------------------------------------------------- dims

Text_Matrix::Prop_Outcome Text_Matrix::set_dims_prop(const Prop_Call& call) {
    if (!has_args(call, 2)) return Prop_Outcome::REJECTED;
    const t_atom_long x = atom_getlong(call.arg(0)), y = atom_getlong(call.arg(1));
    if (x >= 1 && x <= PROP_DIMS_MAX && y >= 1 && y <= PROP_DIMS_MAX)
        set_dims(int32_t(x), int32_t(y), 0, 0, 0, 0, 0, 0, PROP_DIMS_SEP_X, PROP_DIMS_SEP_Y, false);
    return Prop_Outcome::DONE;
}
