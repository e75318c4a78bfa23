// What the runtime keeps of a class: its constructor and destructor, its
// methods by name and its attributes.
#pragma once

#include <unordered_map>
#include <vector>

#include "max_host.h"

namespace zemhost {

// The argument lists a method may declare. Each maps to one C call shape,
// so a method is always called with exactly the types it was declared with.
enum class Host_Signature { None, Gimme, Cant, Long, Float, Sym, DefLong, DefFloat, DefSym };

struct Host_Method {
    method fn;
    Host_Signature signature;
};

struct Host_Attribute;

// Methods are kept untyped (as_method in max_host.h) and called in the shape
// they were declared with, through the same detour back.
template <typename F>
F method_as(method m) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(m));
}

// Reads an argument type list ending with A_NOTHING; false when the list is
// not one of the supported shapes.
bool signature_from_types(const std::vector<int>& types, Host_Signature* out);

}  // namespace zemhost

struct maxclass {
    symbol* name;
    method mnew;
    bool new_gimme;  // new(symbol*, long, atom*); otherwise new()
    method mfree;
    long size;
    std::unordered_map<symbol*, zemhost::Host_Method> methods;
    std::vector<zemhost::Host_Attribute*> attributes;

    const zemhost::Host_Method* find_method(symbol* s) const;
    zemhost::Host_Attribute* find_attribute(symbol* s) const;
};
