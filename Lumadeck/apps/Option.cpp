/*
 * Implements the option slot declared in Option.h: the constructors move the value and heading
 * texts in, press() steps a toggle, trigger or cycle and reports the new value, and label() and
 * value_text() look their texts up by index. Lookups that miss return one shared empty string, so
 * callers always get a usable reference. matches() and to_string() serve lookup by name and the
 * page description.
 */
#include "apps/Option.h"

#include <cstdint>
#include <utility>

namespace {

// Taking a 64-bit index lets a negative val or heading, or one past the end, fall to the static
// empty string instead of indexing out of range.
const std::string& text_at(const std::vector<std::string>& texts, int64_t index) {
    static const std::string none;
    return index >= 0 && index < int64_t(texts.size()) ? texts[size_t(index)] : none;
}

}  // namespace

Option::Option(const std::string& name, OptionType type, int init, std::vector<std::string> values)
    : name(name), type(type), val(init), values(std::move(values)) {}

Option::Option(const std::string& name, OptionType type, int init, std::vector<std::string> headings,
               std::vector<std::string> values)
    : name(name), type(type), val(init), headings(std::move(headings)), values(std::move(values)) {}

bool Option::is_known() const {
    return type >= OptionType::Toggle && type <= OptionType::HeadedCycleAlt;
}

bool Option::is_cycle() const {
    return type == OptionType::Cycle || type == OptionType::CycleOff || is_headed();
}

bool Option::is_headed() const {
    return type == OptionType::HeadedCycle || type == OptionType::HeadedCycleAlt;
}

int Option::press() {
    switch (type) {
    case OptionType::Toggle:
    // Any nonzero val counts as on, so a toggle set to 5 goes to 0 on its next press.
    case OptionType::ToggleCyan: val = val == 0 ? 1 : 0; return val;
    case OptionType::Trigger: return 1;
    default: break;
    }
    // NextPage, Empty and unknown type numbers leave val alone and report -1.
    if (!is_cycle()) return -1;
    // In 64 bits: a value set far out of range must not overflow on its way back.
    const int64_t next = int64_t(val) + 1;
    // With 3 value texts, val 2 gives next 3, so val wraps to 0; a val set far past the end, say
    // 10, also wraps to 0. A headed slot then moves to its next heading: with 2 headings, heading
    // 1 goes back to 0.
    if (next >= int64_t(values.size())) {
        val = 0;
        if (is_headed() && int64_t(heading) + 1 >= int64_t(headings.size())) heading = 0;
        else if (is_headed()) ++heading;
    } else {
        val = int(next);
    }
    return val;
}

const std::string& Option::label() const {
    return is_headed() ? text_at(headings, heading) : name;
}

const std::string& Option::value_text() const {
    return text_at(values, val);
}

bool Option::matches(const std::string& text) const {
    // An empty text never matches, not even a slot whose name is empty.
    if (is_empty() || text.empty()) return false;
    if (name == text) return true;
    if (!is_headed()) return false;
    for (const std::string& h : headings)
        if (h == text) return true;
    return false;
}

std::string Option::to_string(int slot) const {
    std::string s = "slot " + std::to_string(slot) + ": " + name + ", type: " + std::to_string(int(type));
    if (is_headed()) {
        s += ", heading: " + std::to_string(heading) + ", val: " + std::to_string(val) +
             ", num headings: " + std::to_string(headings.size()) + ", num options: " + std::to_string(values.size());
    } else if (is_cycle()) {
        s += ", val: " + std::to_string(val) + ", num options: " + std::to_string(values.size());
    } else {
        s += ", val: " + std::to_string(val);
    }
    return s + "; ";
}
