// One app option slot: a labelled button under the display that toggles,
// triggers, cycles through value texts (optionally grouped under headings)
// or turns the page.
#pragma once

#include <string>
#include <vector>

#include "apps/OptionType.h"

class Option {
public:
    Option(const std::string& name, OptionType type, int init, std::vector<std::string> values);
    Option(const std::string& name, OptionType type, int init, std::vector<std::string> headings,
           std::vector<std::string> values);

    bool is_empty() const { return type == OptionType::Empty; }
    // One of Toggle to HeadedCycleAlt, the types a press acts on.
    bool is_known() const;
    // Cycle, CycleOff, HeadedCycle and HeadedCycleAlt: the slot steps through value texts.
    bool is_cycle() const;
    // HeadedCycle and HeadedCycleAlt: the value texts come under headings.
    bool is_headed() const;

    // A press on anything but a page button: the new value (1 for a
    // trigger), or -1 when the slot does nothing. The page button is
    // handled by the pages that hold it.
    int press();

    // The text the app knows the slot by: the current heading of a headed
    // slot, the name otherwise. Empty when the heading does not exist.
    const std::string& label() const;
    // The value text at val; empty when val lies outside the value texts.
    const std::string& value_text() const;
    // The name, or for a headed slot one of its headings, is this text.
    // Empty slots have no name and never match.
    bool matches(const std::string& text) const;
    // "slot i: name, type: t, ..." as the page description shows it.
    std::string to_string(int slot) const;

    std::string name;
    OptionType type;
    int val;
    int heading = 0;
    std::vector<std::string> headings;
    std::vector<std::string> values;
};
