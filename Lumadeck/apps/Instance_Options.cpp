/*
 * Reads an app's options messages into pages of option slots, and answers presses, set_val
 * messages and lookups against them. add_options walks a message entry by entry through
 * read_entry, which sizes each entry by its type and builds its Option; valid entries are appended
 * to the target page, and a message for a later page turns page 0's first slot into the page
 * button. press, set_val, get_val and set_page all work on current_page and page_count, which
 * add_options, clear and set_page keep up to date. Every log line goes to the display's output and
 * is dropped when there is none.
 */
#include "apps/Instance_Options.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "AtomList.h"
#include "IMAX_Lumadeck_Output.h"
#include "engine/Lumadeck.h"

namespace {

// Atoms an entry of each type takes: name, type, init, then the value texts,
// and for headed cycles the headings before them.
constexpr long PLAIN_ATOMS = 3, CYCLE_ATOMS = 4, HEADED_ATOMS = 5;
constexpr char EMPTY_NAME[] = "<empty>";
constexpr size_t EMPTY_NAME_CHARS = sizeof EMPTY_NAME - 1;
constexpr char PAGE_NAME[] = "Page";
constexpr size_t LINE_BYTES = 512;

// Any type not listed, even one that later fails fits_int, is read as a plain three-atom entry, so
// the message still moves past it.
long atoms_for(t_atom_long type) {
    switch (type) {
    case int(OptionType::Cycle):
    case int(OptionType::CycleOff): return CYCLE_ATOMS;
    case int(OptionType::HeadedCycle):
    case int(OptionType::HeadedCycleAlt): return HEADED_ATOMS;
    default: return PLAIN_ATOMS;
    }
}

// Values are narrowed to int for Option, so anything outside int's range is refused rather than
// cut down.
bool fits_int(t_atom_long v) {
    return v >= INT_MIN && v <= INT_MAX;
}

// The texts of a symbol, split at white space.
std::vector<std::string> split_words(const char* text) {
    // Runs of white space separate words and no empty word is made, so an empty or all-blank text
    // gives no words.
    std::vector<std::string> words;
    const char* p = text;
    while (*p) {
        while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
        const char* start = p;
        while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (p > start) words.emplace_back(start, p);
    }
    return words;
}

// A static empty page, so current() can return a reference even when current_page names no page.
const Instance_Options::Page& no_page() {
    static const Instance_Options::Page empty;
    return empty;
}

}  // namespace

struct Instance_Options::Entry {
    long atoms = PLAIN_ATOMS;
    // An invalid entry still sets atoms, so the message carries on after it.
    bool valid = false;  // false: the entry's atoms are passed over
    Option option{"", OptionType::Empty, 0, {}};
};

// The manager is not kept. This form starts with one empty page; the other starts with none and
// lets add_options size the pages.
Instance_Options::Instance_Options(Instance_Manager* /*manager*/, Lumadeck* display) : display(display), pages(1) {}

Instance_Options::Instance_Options(Instance_Manager* /*manager*/, Lumadeck* display, const AtomList& list)
    : display(display) {
    add_options(list);
}

// Each line is cut to LINE_BYTES, terminator included, and passed on as a single %s argument, so
// its text is never read as a format again.
#define OPTIONS_LOG(level)                                           \
    void Instance_Options::log_##level(const char* fmt, ...) const { \
        IMAX_Lumadeck_Output* out = display ? display->output : nullptr; \
        if (!out) return;                                            \
        char line[LINE_BYTES];                                       \
        va_list args;                                                \
        va_start(args, fmt);                                         \
        std::vsnprintf(line, sizeof line, fmt, args);                \
        va_end(args);                                                \
        out->level("%s", line);                                      \
    }
OPTIONS_LOG(err)
OPTIONS_LOG(debug)
OPTIONS_LOG(info)
#undef OPTIONS_LOG

// ---------------------------------------------------------------- the options message

void Instance_Options::add_options(const AtomList& list) {
    const long n = list.size();
    const atom* av = list.argv();
    if (n < 1 || av[0].a_type != A_LONG) {
        log_err("Options must start with a page number");
        return;
    }
    // Page -1 writes to current_page. A page at or past page_count raises page_count to page + 1,
    // and page 0 makes it at least 1.
    const t_atom_long page = atom_getlong(&av[0]);
    if (page < -1 || page >= MAX_PAGES) {
        log_err("options: Invalid page: %lld", static_cast<long long>(page));
        return;
    }
    if (page == 0) page_count = std::max(page_count, 1);
    else if (page >= page_count) page_count = int(page) + 1;
    const int target = page == -1 ? current_page : int(page);
    if (pages.size() <= size_t(target)) pages.resize(size_t(target) + 1);

    int number = 0;
    // number counts entries, valid or not, while i moves on by each entry's own length. For
    // example, after page 2, a plain entry at atom 1 and a four-atom cycle at atom 4 end at atom
    // 8.
    for (long i = 1; i < n; ++number) {
        // Only the first entry of a numbered page is read as the page button, and always with
        // three atoms.
        const bool page_button = number == 0 && page != -1;
        Entry entry;
        if (!read_entry(av + i, n - i, number, page_button, entry)) return;
        i += entry.atoms;
        if (!entry.valid) continue;
        if (page_button) force_page_button(int(page));
        const Option& o = entry.option;
        log_debug("options: %d, name: %s, type: %d, init: %d", number, o.name.c_str(), int(o.type), o.val);
        Page& slots = pages[size_t(target)];
        // A full page ends the whole message, so no entry after it is added.
        if (slots.size() >= MAX_SLOTS) {
            log_err("options: Page %d is full: %s not added", target, o.name.c_str());
            return;
        }
        slots.push_back(entry.option);
    }
}

// Reads the entry at av. False when the message ends inside it, which ends
// the message; otherwise entry.atoms is its length and entry.valid tells
// whether it makes a slot.
bool Instance_Options::read_entry(const atom* av, long left, int number, bool page_button, Entry& entry) const {
    // The type is read before the entry's length is known, and only when a second atom exists.
    // With one atom left, type 0 gives three atoms and the entry is reported as cut short.
    const t_atom_long type = left > 1 ? atom_getlong(&av[1]) : 0;
    entry.atoms = page_button ? PLAIN_ATOMS : atoms_for(type);
    if (left < entry.atoms) {
        log_err("options: Entry %d cut short: %ld of %ld atoms", number, left, entry.atoms);
        return false;
    }
    // Reading av[2] is in range because every entry takes at least PLAIN_ATOMS atoms and the
    // length check above has passed.
    const t_atom_long init = atom_getlong(&av[2]);
    if (!fits_int(init)) {
        log_err("options: Invalid init: %lld", static_cast<long long>(init));
        return true;
    }
    if (page_button) {
        entry.option = Option(PAGE_NAME, OptionType::NextPage, int(init), {});
        entry.valid = true;
        return true;
    }
    if (!fits_int(type)) {
        log_err("options: Invalid type: %lld", static_cast<long long>(type));
        return true;
    }
    const char* name = atom_getsym(&av[0])->s_name;
    // The compare covers only the length of EMPTY_NAME, so any name that starts with "<empty>"
    // also makes an empty slot.
    if (*name == '\0' || std::strncmp(name, EMPTY_NAME, EMPTY_NAME_CHARS) == 0) {
        entry.option = Option("", OptionType::Empty, int(init), {});
        entry.valid = true;
        return true;
    }
    // Heading and value texts must be symbols; any other atom voids the entry but keeps the
    // message going.
    for (long k = PLAIN_ATOMS; k < entry.atoms; ++k) {
        if (av[k].a_type != A_SYM) {
            log_err("options: Invalid value list for %s", name);
            return true;
        }
    }
    if (entry.atoms == HEADED_ATOMS) {
        entry.option = Option(name, OptionType(type), int(init), split_words(atom_getsym(&av[3])->s_name),
                              split_words(atom_getsym(&av[4])->s_name));
    } else if (entry.atoms == CYCLE_ATOMS) {
        entry.option = Option(name, OptionType(type), int(init), split_words(atom_getsym(&av[3])->s_name));
    } else {
        entry.option = Option(name, OptionType(type), int(init), {});
    }
    entry.valid = true;
    return true;
}

// A message for a later page also turns the first page's first slot into
// the page button, so that page 0 leads on to the others.
void Instance_Options::force_page_button(int page) {
    // Nothing is changed when page 0 has no slot to turn into the button.
    if (page == 0 || page_count < 2 || pages.empty() || pages[0].empty()) return;
    pages[0][0].name = PAGE_NAME;
    pages[0][0].type = OptionType::NextPage;
}

void Instance_Options::clear() {
    // page_count drops to 0, so every page is dropped, set_page refuses every page and set_val
    // finds nothing until the next options message.
    pages.clear();
    page_count = 0;
}

// ---------------------------------------------------------------- presses and values

Instance_Options::Page* Instance_Options::page_at(t_atom_long number) {
    return number >= 0 && number < t_atom_long(pages.size()) ? &pages[size_t(number)] : nullptr;
}

const Instance_Options::Page* Instance_Options::page(t_atom_long number) const {
    return number >= 0 && number < t_atom_long(pages.size()) ? &pages[size_t(number)] : nullptr;
}

const Instance_Options::Page& Instance_Options::current() const {
    const Page* p = page(current_page);
    return p ? *p : no_page();
}

int Instance_Options::press(t_atom_long slot) {
    Page* p = page_at(current_page);
    if (!p || slot < 0 || slot >= t_atom_long(p->size())) return PRESS_NONE;
    Option& o = (*p)[size_t(slot)];
    if (o.type == OptionType::NextPage) {
        // The page button wraps: with page_count 3, a press on page 2 goes back to page 0.
        current_page = current_page + 1 >= page_count ? 0 : current_page + 1;
        return PRESS_PAGE;
    }
    return o.press();
}

bool Instance_Options::set_val(const AtomList& list) {
    // Exactly two atoms are taken: the option's name and its value.
    if (list.size() != 2) return false;
    const atom* av = list.argv();
    const t_atom_long value = atom_getlong(&av[1]);
    if (!fits_int(value)) {
        log_err("set_val: Invalid value: %lld", static_cast<long long>(value));
        return false;
    }
    return set_val(atom_getsym(&av[0])->s_name, int(value));
}

bool Instance_Options::set_val(const std::string& name, int value) {
    log_debug("set_val: %s, %d", name.c_str(), value);
    // Only pages below page_count are searched, and the first slot that matches takes the value,
    // so a name used on two pages changes only the earlier one.
    const size_t in_use = std::min(size_t(std::max(page_count, 0)), pages.size());
    for (size_t p = 0; p < in_use; ++p) {
        for (Option& o : pages[p]) {
            if (o.matches(name)) {
                o.val = value;
                return true;
            }
        }
    }
    log_err("Invalid option: %s", name.c_str());
    return false;
}

int Instance_Options::get_val(t_atom_long slot) const {
    const Page& p = current();
    // An out-of-range or empty slot gives -1.
    if (slot < 0 || slot >= t_atom_long(p.size()) || p[size_t(slot)].is_empty()) return -1;
    return p[size_t(slot)].val;
}

bool Instance_Options::set_page(t_atom_long page) {
    if (page < 0) {
        log_err("set_page: Invalid page: %lld", static_cast<long long>(page));
        return false;
    }
    // A page not yet declared is refused without a log line.
    if (page >= page_count) return false;
    current_page = int(page);
    return true;
}

// ---------------------------------------------------------------- descriptions

std::string Instance_Options::to_string(int number) const {
    const Page* p = page(number == -1 ? current_page : number);
    // The heading shows the number as given, so -1 prints as -1 while the slots shown are those of
    // the current page.
    std::string s = "Options: Page: " + std::to_string(number) + ": ";
    if (!p) return s;
    for (size_t i = 0; i < p->size(); ++i) s += (*p)[i].to_string(int(i));
    return s;
}

void Instance_Options::dump() const {
    log_info("Options: pages: %d, current_page: %d", page_count, current_page);
    // A page below page_count that was never filled prints only its heading.
    for (int p = 0; p < page_count; ++p) log_info("%s", to_string(p).c_str());
}
