// Classes: creation, methods, registration by name space.
#include <cstdarg>

#include "host_attribute.h"
#include "host_class.h"
#include "host_console.h"
#include "host_registry.h"

namespace zemhost {

namespace {

// A declaration list longer than this is taken as a missing terminator.
constexpr size_t max_declared_types = 8;

// Each argument is read as int, since a short passed through "..." is promoted to int. The cap
// stops the loop after nine types, and signature_from_types rejects any list longer than one.
std::vector<int> read_types(va_list args) {
    std::vector<int> types;
    for (int t = va_arg(args, int); t != A_NOTHING && types.size() <= max_declared_types; t = va_arg(args, int))
        types.push_back(t);
    return types;
}

}  // namespace

// An empty list gives None and exactly one known type gives its shape. Anything else fails, for
// example A_LONG, A_LONG.
bool signature_from_types(const std::vector<int>& types, Host_Signature* out) {
    if (types.empty()) { *out = Host_Signature::None; return true; }
    if (types.size() != 1) return false;
    switch (types[0]) {
    case A_GIMME: *out = Host_Signature::Gimme; return true;
    case A_CANT: *out = Host_Signature::Cant; return true;
    case A_LONG: *out = Host_Signature::Long; return true;
    case A_FLOAT: *out = Host_Signature::Float; return true;
    case A_SYM: *out = Host_Signature::Sym; return true;
    case A_DEFLONG: *out = Host_Signature::DefLong; return true;
    case A_DEFFLOAT: *out = Host_Signature::DefFloat; return true;
    case A_DEFSYM: *out = Host_Signature::DefSym; return true;
    default: return false;
    }
}

}  // namespace zemhost

using namespace zemhost;

// The keys are symbol pointers, so the name must come from gensym to be found.
const Host_Method* maxclass::find_method(symbol* s) const {
    auto it = methods.find(s);
    return it == methods.end() ? nullptr : &it->second;
}

// This is a linear search. class_addattr refuses duplicate names, so at most one attribute
// matches.
Host_Attribute* maxclass::find_attribute(symbol* s) const {
    for (Host_Attribute* a : attributes)
        if (a->name == s) return a;
    return nullptr;
}

extern "C" {

// Constructors take either any atoms (A_GIMME: new(symbol*, long, atom*)) or
// nothing (new()).
t_class* class_new(const char* name, method mnew, method mfree, long size, method mmenu, short type, ...) {
    // The first argument type is the named parameter; more may follow it.
    std::vector<int> types;
    // va_start needs the last named parameter, type. The types that follow are read up to
    // A_NOTHING, and type is then put in front of them.
    if (type != A_NOTHING) {
        va_list args;
        va_start(args, type);
        types = read_types(args);
        va_end(args);
        types.insert(types.begin(), type);
    }
    if (!name || !mnew) {
        host_error(nullptr, "class_new: %s: no name or no constructor", name ? name : "");
        return nullptr;
    }
    // Only new() or an A_GIMME constructor is accepted; a constructor declared with A_LONG, for
    // example, is refused.
    if (!types.empty() && !(types.size() == 1 && types[0] == A_GIMME)) {
        host_error(nullptr, "class_new: %s: constructor arguments not supported", name);
        return nullptr;
    }
    auto* c = new maxclass;
    c->name = gensym(name);
    c->mnew = mnew;
    c->new_gimme = !types.empty();
    c->mfree = mfree;
    // The size is raised to at least the header's size, so a size of 0 still leaves room for the
    // t_object.
    c->size = size < static_cast<long>(sizeof(t_object)) ? static_cast<long>(sizeof(t_object)) : size;
    return c;
}

t_max_err class_addmethod(t_class* c, method m, const char* name, ...) {
    va_list args;
    va_start(args, name);
    // The types are read before the checks, so va_start and va_end always pair, even on the error
    // paths.
    std::vector<int> types = read_types(args);
    va_end(args);
    if (!c || !m || !name) {
        host_error(nullptr, "class_addmethod: %s: no class or no function", name ? name : "");
        return MAX_ERR_INVALID_PTR;
    }
    Host_Signature signature;
    if (!signature_from_types(types, &signature)) {
        host_error(nullptr, "class_addmethod: %s: %s: argument list not supported", c->name->s_name, name);
        return MAX_ERR_GENERIC;
    }
    // Adding a method under a name already used replaces the earlier method and its signature.
    c->methods[gensym(name)] = Host_Method{m, signature};
    return MAX_ERR_NONE;
}

t_max_err class_register(symbol* name_space, t_class* c) {
    if (!name_space || !c) {
        host_error(nullptr, "class_register: no name space or no class");
        return MAX_ERR_INVALID_PTR;
    }
    Host_Registry::instance().register_class(name_space, c);
    return MAX_ERR_NONE;
}

t_class* class_findbyname(symbol* name_space, symbol* classname) {
    // Null arguments return null without posting an error line.
    if (!name_space || !classname) return nullptr;
    return Host_Registry::instance().find_class(name_space, classname);
}

}  // extern "C"
