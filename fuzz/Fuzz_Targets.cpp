/*
 * Looks a target name up by linear search in a fixed table of name and entry pairs, and lists the
 * names for usage lines.
 */
#include "Fuzz_Targets.h"

#include <cstring>

#include "Object_Fuzz.h"
#include "Record_Fuzz.h"
#include "Script_Fuzz.h"
#include "Text_Fuzz.h"

namespace {

const Fuzz_Target TARGETS[] = {
    {"text", &Text_Fuzz::run},
    {"record", &Record_Fuzz::run},
    {"object", &Object_Fuzz::run},
    {"script", &Script_Fuzz::run},
};

}  // namespace

const Fuzz_Target* Fuzz_Targets::find(const char* name) {
    // A null name matches nothing, so it gets null as an unknown name does.
    for (const Fuzz_Target& target : TARGETS)
        if (name && std::strcmp(target.name, name) == 0) return &target;
    return nullptr;
}

const char* Fuzz_Targets::names() { return "text record object script"; }
