// "long" attributes stored in the object: creation, attribute arguments,
// change by message with notification, reading for tests.
#include <cstring>

#include "host_attribute.h"
#include "host_class.h"
#include "host_console.h"
#include "host_object_state.h"
#include "host_registry.h"

namespace zemhost {

namespace {

// Registered below as the A_CANT method "getname", so object_method(attr, "getname") returns the
// attribute's interned name symbol.
void* attr_getname(Host_Attribute* a) {
    return a->name;
}

// Fields may sit at any offset the class chose, so they are copied rather
// than dereferenced in place.
void store_field(t_object* x, const Host_Attribute* a, t_atom_long v) {
    std::memcpy(reinterpret_cast<char*>(x) + a->offset, &v, sizeof v);
}

// Reads the same sizeof(t_atom_long) bytes that store_field writes. class_addattr has already
// checked that they lie inside the object, past its header.
t_atom_long load_field(t_object* x, const Host_Attribute* a) {
    t_atom_long v;
    std::memcpy(&v, reinterpret_cast<char*>(x) + a->offset, sizeof v);
    return v;
}

// An attribute argument is a symbol atom whose text starts with '@', such as "@rate". The null
// symbol check comes before reading s_name.
bool is_attr_arg(const atom& a) {
    return a.a_type == A_SYM && a.a_w.w_sym && a.a_w.w_sym->s_name[0] == '@';
}

bool is_number(const atom& a) {
    return a.a_type == A_LONG || a.a_type == A_FLOAT;
}

// The observers get the attribute both as sender and as data, so that a
// notify method reading either finds it.
void notify_observers(t_object* x, Host_Attribute* attr) {
    // The observer list is copied, so a notify method that attaches or detaches observers cannot
    // disturb this loop.
    std::vector<Host_Observer> observers = state_of(x)->observers;
    symbol* message = gensym("attr_modified");
    for (const Host_Observer& o : observers) {
        // Observers freed since they attached are no longer registered objects and are skipped.
        if (!Host_Registry::instance().is_object(o.observer)) continue;
        const Host_Method* m = o.observer->o_class->find_method(gensym("notify"));
        // Only a notify declared A_CANT is called, because that is the only declaration the cast
        // below matches.
        if (!m || m->signature != Host_Signature::Cant) continue;
        using notify_fn = t_max_err (*)(void*, symbol*, symbol*, void*, void*);
        method_as<notify_fn>(m->fn)(o.observer, o.name_space, message, attr, attr);
    }
}

}  // namespace

t_class* attribute_class() {
    // The class is made once, on the first call. Its constructor returns null: attributes are made
    // by object_alloc in attr_offset_new, and sizeof(Host_Attribute) gives room for name, offset
    // and owner after the header.
    static t_class* c = [] {
        t_class* made = class_new("attr_offset", reinterpret_cast<method>(+[]() -> void* { return nullptr; }), nullptr,
                                  sizeof(Host_Attribute), nullptr, A_NOTHING);
        class_addmethod(made, as_method(&attr_getname), "getname", A_CANT, 0);
        return made;
    }();
    return c;
}

bool is_attribute(const void* p) {
    // The registry check comes first, so that o_class is never read through a pointer that is not
    // a live object.
    return Host_Registry::instance().is_object(p) && static_cast<const t_object*>(p)->o_class == attribute_class();
}

int set_attribute_by_message(t_object* x, Host_Attribute* attr, short ac, const atom* av) {
    // Only the first atom is used and any after it are ignored. A symbol, or no atom at all, posts
    // an error and leaves the field as it was.
    if (ac < 1 || !av || !is_number(av[0])) {
        host_error(x, "%s: %s: wrong argument type", x->o_class->name->s_name, attr->name->s_name);
        return 0;
    }
    store_field(x, attr, atom_getlong(&av[0]));
    notify_observers(x, attr);
    return 1;
}

}  // namespace zemhost

using namespace zemhost;

extern "C" {

// Only the type "long" is kept by this runtime; the getter and setter
// arguments are not used.
t_object* attr_offset_new(const char* name, symbol* type, long flags, method mget, method mset, long offset) {
    // Flags, getter and setter are accepted but not used.
    if (!name || type != gensym("long") || offset < 0) {
        host_error(nullptr, "attr_offset_new: %s: type %s, offset %ld not supported", name ? name : "",
                   type ? type->s_name : "", offset);
        return nullptr;
    }
    // The owner stays null until class_addattr, which refuses an attribute that already has one.
    auto* a = static_cast<Host_Attribute*>(object_alloc(attribute_class()));
    a->name = gensym(name);
    a->offset = offset;
    a->owner = nullptr;
    return &a->header;
}

t_max_err class_addattr(t_class* c, t_object* attr) {
    if (!c || !is_attribute(attr)) {
        host_error(nullptr, "class_addattr: no class or not an attribute");
        return MAX_ERR_INVALID_PTR;
    }
    auto* a = reinterpret_cast<Host_Attribute*>(attr);
    // The field must fit between the header and the class size. With an 8-byte t_atom_long, offset
    // 56 gives end 64, accepted only when the class size is at least 64.
    long end = a->offset + static_cast<long>(sizeof(t_atom_long));
    // This refuses a field over the header, a field past the object's end, an attribute already
    // added to a class, and a name the class already has.
    if (a->owner || a->offset < static_cast<long>(sizeof(t_object)) || end > c->size || c->find_attribute(a->name)) {
        host_error(nullptr, "class_addattr: %s: %s: offset %ld outside the object, or already added",
                   c->name->s_name, a->name->s_name, a->offset);
        return MAX_ERR_GENERIC;
    }
    a->owner = c;
    c->attributes.push_back(a);
    return MAX_ERR_NONE;
}

// Returns the count of plain arguments before the first "@" argument. For (3, @rate, 5) it returns
// 1; with no "@" it returns ac; with no atoms it returns 0.
long attr_args_offset(short ac, const atom* av) {
    if (ac <= 0 || !av) return 0;
    for (short i = 0; i < ac; ++i)
        if (is_attr_arg(av[i])) return i;
    return ac;
}

void attr_args_process(void* x, short ac, const atom* av) {
    auto* obj = static_cast<t_object*>(x);
    if (!Host_Registry::instance().is_object(obj)) {
        host_error(nullptr, "attr_args_process: unknown object");
        return;
    }
    const char* cls = obj->o_class->name->s_name;
    // Each problem posts its own error line and the loop goes on. For "@a 1 2 @b", a is set to 1,
    // the 2 is skipped, and @b has no value.
    for (long i = attr_args_offset(ac, av); i < ac; ++i) {
        if (!is_attr_arg(av[i])) continue;
        const char* name = av[i].a_w.w_sym->s_name + 1;
        Host_Attribute* a = obj->o_class->find_attribute(gensym(name));
        // The value is only the next atom, and only if that atom is not itself an "@" argument.
        bool has_value = i + 1 < ac && !is_attr_arg(av[i + 1]);
        if (!a) host_error(obj, "%s: no attribute \"%s\"", cls, name);
        else if (!has_value || !is_number(av[i + 1])) host_error(obj, "%s: @%s: wrong argument type", cls, name);
        else store_field(obj, a, atom_getlong(&av[i + 1]));
    }
}

// Returns 0 for an unknown object, a null name or out pointer, or an unknown attribute; *value is
// then left untouched.
int host_attr_getlong(t_object* x, const char* name, t_atom_long* value) {
    if (!Host_Registry::instance().is_object(x) || !name || !value) return 0;
    Host_Attribute* a = x->o_class->find_attribute(gensym(name));
    if (!a) return 0;
    *value = load_field(x, a);
    return 1;
}

}  // extern "C"
