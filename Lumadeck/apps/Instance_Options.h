// The option pages of one app: up to MAX_PAGES pages of slots, the page in
// view, the options message that describes them, presses and value changes.
// Drawing them into the app menu is the Option_Area's work.
#pragma once

#include <string>
#include <vector>

#include "apps/Option.h"
#include "max_host.h"

class AtomList;
class Instance_Manager;
class Lumadeck;

class Instance_Options {
public:
    using Page = std::vector<Option>;

    // A page button shows its page number + 1 in three characters at most,
    // which also bounds what one options message may allocate.
    static constexpr int MAX_PAGES = 999;
    // Slots beyond the eight shown can still be pressed and set; this many
    // per page keeps a stream of appending messages from growing without end.
    static constexpr size_t MAX_SLOTS = 128;
    // press(): nothing happened / the page changed.
    static constexpr int PRESS_NONE = -1;
    static constexpr int PRESS_PAGE = -2;

    // One empty page, page_count 0. The manager is not kept.
    Instance_Options(Instance_Manager* manager, Lumadeck* display);
    // No page; then the list as an options message.
    Instance_Options(Instance_Manager* manager, Lumadeck* display, const AtomList& list);

    // One options message body: a page number, then entries.
    void add_options(const AtomList& list);
    // Removes every page; the current page number stays.
    void clear();
    // A press on a slot of the current page: PRESS_NONE, PRESS_PAGE, or
    // the slot's new value.
    int press(t_atom_long slot);
    // Exactly two atoms, the option's name and its value; false without a
    // message for any other count.
    bool set_val(const AtomList& list);
    bool set_val(const std::string& name, int value);
    // val of a slot on the current page; -1 outside the page or for an empty slot.
    int get_val(t_atom_long slot) const;
    // One page described on one line; -1 is the current page.
    std::string to_string(int page) const;
    // False when the page is not one of the pages in use.
    bool set_page(t_atom_long page);
    void dump() const;

    // A page, or null when it does not exist.
    const Page* page(t_atom_long number) const;
    // The current page; an empty page when it no longer exists.
    const Page& current() const;

    Lumadeck* const display;
    std::vector<Page> pages;
    int page_count = 0;
    int current_page = 0;

private:
    struct Entry;

    void log_err(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    void log_debug(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    void log_info(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    bool read_entry(const atom* av, long left, int number, bool page_button, Entry& entry) const;
    void force_page_button(int page);
    Page* page_at(t_atom_long number);
};
