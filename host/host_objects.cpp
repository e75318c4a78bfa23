// Objects: allocation, freeing, host-internal method calls, attachment for
// notifications, creation by class name.
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "host_acting_object.h"
#include "host_attribute.h"
#include "host_class.h"
#include "host_console.h"
#include "host_object_state.h"
#include "host_registry.h"
#include "host_scheduler.h"

namespace zemhost {

namespace {

// Both newinstance and host_create look classes up in the "box" name space only.
symbol* box_name_space() {
    return gensym("box");
}

// The matrix extension's classes that a plug-in preloads by name; this
// runtime answers with a placeholder object (the real ones are made by
// jit_object_new).
constexpr const char* matrix_extension_prefix = "jit.";

// Made once, on first use, through a function-local static. Its instances are the size of a bare
// t_object, so a placeholder holds nothing beyond the header. Its constructor returns null and is
// never called, because newinstance makes placeholders with object_alloc.
t_class* placeholder_class() {
    static t_class* c = class_new("jit placeholder", reinterpret_cast<method>(+[]() -> void* { return nullptr; }),
                                  nullptr, sizeof(t_object), nullptr, A_NOTHING);
    return c;
}

// object_method cannot know how many arguments its caller passed, so it
// reads as many as the host-internal method of that name takes.
long host_internal_arity(symbol* s) {
    // Selector names with a known argument count. Any other name is read with five, which is the
    // most call_host_internal passes. For example, "assist" reads four pointers after the
    // selector.
    static const std::pair<const char*, long> known[] = {
        {"getname", 0}, {"fileusage", 1}, {"assist", 4}, {"notify", 4}};
    for (const auto& k : known)
        if (gensym(k.first) == s) return k.second;
    return 5;
}

void* call_host_internal(const Host_Method& m, void* x, long arity, void* const* a) {
    using f0 = void* (*)(void*);
    using f1 = void* (*)(void*, void*);
    using f2 = void* (*)(void*, void*, void*);
    using f3 = void* (*)(void*, void*, void*, void*);
    using f4 = void* (*)(void*, void*, void*, void*, void*);
    using f5 = void* (*)(void*, void*, void*, void*, void*, void*);
    // Casts the stored function to a pointer type that takes exactly arity pointers after the
    // object. Any arity of five or more uses the five-argument form.
    switch (arity) {
    case 0: return method_as<f0>(m.fn)(x);
    case 1: return method_as<f1>(m.fn)(x, a[0]);
    case 2: return method_as<f2>(m.fn)(x, a[0], a[1]);
    case 3: return method_as<f3>(m.fn)(x, a[0], a[1], a[2]);
    case 4: return method_as<f4>(m.fn)(x, a[0], a[1], a[2], a[3]);
    default: return method_as<f5>(m.fn)(x, a[0], a[1], a[2], a[3], a[4]);
    }
}

// Unlinks both directions. x leaves the observer list of every subject it watches, and leaves the
// subject list of every object watching it. Self-attachments are skipped because x's own lists go
// away with its state. The erase loops remove every matching entry, not just the first.
void detach_all(t_object* x) {
    Host_Object_State* st = state_of(x);
    for (t_object* subject : st->subjects) {
        if (subject == x) continue;
        auto& list = state_of(subject)->observers;
        for (auto it = list.begin(); it != list.end();)
            it = it->observer == x ? list.erase(it) : it + 1;
    }
    for (const Host_Observer& o : st->observers) {
        if (o.observer == x) continue;
        auto& list = state_of(o.observer)->subjects;
        for (auto it = list.begin(); it != list.end();)
            it = *it == x ? list.erase(it) : it + 1;
    }
}

t_max_err free_object(t_object* x) {
    // An attribute that belongs to a class is refused and left untouched, with a generic error.
    if (is_attribute(x) && reinterpret_cast<Host_Attribute*>(x)->owner) {
        host_error(nullptr, "object_free: the attribute %s belongs to its class",
                   reinterpret_cast<Host_Attribute*>(x)->name->s_name);
        return MAX_ERR_GENERIC;
    }
    // Off the registry first: the class's free function may send or free
    // things, but nothing may reach this object again.
    Host_Registry::instance().remove(x);
    // Cancelling both before and after the free function also drops any calls that the free
    // function itself queues for x.
    Host_Scheduler::instance().cancel_deferred(x);
    if (x->o_class->mfree) {
        Acting_Object_Scope acting(x);
        method_as<void (*)(void*)>(x->o_class->mfree)(x);
    }
    Host_Scheduler::instance().cancel_deferred(x);
    // Releases outlets, proxies and attachment links before the calloc'd memory from object_alloc
    // is freed.
    release_object_state(x);
    std::free(x);
    return MAX_ERR_NONE;
}

t_object* create_from_class(t_class* c, symbol* name, short ac, const atom* av) {
    // A negative count or null atoms become no arguments.
    if (ac < 0 || !av) ac = 0;
    // A class without a gimme constructor gets its mnew called bare, so the name and the arguments
    // are ignored.
    if (!c->new_gimme) return static_cast<t_object*>(method_as<void* (*)()>(c->mnew)());
    using gimme_new = void* (*)(symbol*, long, atom*);
    return static_cast<t_object*>(method_as<gimme_new>(c->mnew)(name, ac, const_cast<atom*>(av)));
}

}  // namespace

// Each release erases its item from the vector, so taking back() until the vector is empty ends
// the loops. o_host is nulled last, after the state is deleted.
void release_object_state(t_object* x) {
    Host_Object_State* st = state_of(x);
    while (!st->outlets.empty()) release_outlet(st->outlets.back());
    while (!st->proxies.empty()) release_proxy(st->proxies.back());
    detach_all(x);
    delete st;
    x->o_host = nullptr;
}

}  // namespace zemhost

using namespace zemhost;

extern "C" {

void* object_alloc(t_class* c) {
    if (!c) return nullptr;
    // calloc zeroes all c->size bytes, so every field past the header starts at zero. Registering
    // the object as Object is what lets is_object and object_method accept it.
    auto* x = static_cast<t_object*>(std::calloc(1, static_cast<size_t>(c->size)));
    if (!x) return nullptr;
    x->o_class = c;
    x->o_host = new Host_Object_State;
    Host_Registry::instance().add(x, Host_Kind::Object);
    return x;
}

t_max_err object_free(void* x) {
    if (!x) return MAX_ERR_INVALID_PTR;
    // Clocks are tried first because the scheduler tracks them and the registry does not. After
    // that, the registry's kind picks the release. A pointer it does not know is never
    // dereferenced.
    if (Host_Scheduler::instance().free_clock(x)) return MAX_ERR_NONE;
    switch (Host_Registry::instance().kind(x)) {
    case Host_Kind::Object: return free_object(static_cast<t_object*>(x));
    case Host_Kind::Outlet: release_outlet(static_cast<Host_Outlet*>(x)); return MAX_ERR_NONE;
    case Host_Kind::Proxy: release_proxy(static_cast<Host_Proxy*>(x)); return MAX_ERR_NONE;
    case Host_Kind::None: break;
    }
    host_error(nullptr, "object_free: not an object of this host (already freed?)");
    return MAX_ERR_INVALID_PTR;
}

void* object_method(void* x, symbol* s, ...) {
    auto* obj = static_cast<t_object*>(x);
    // Only registered objects are served. A null selector or an unknown method yields null.
    if (!Host_Registry::instance().is_object(obj) || !s) return nullptr;
    const Host_Method* m = obj->o_class->find_method(s);
    if (!m) return nullptr;
    // A method with signature None is called with the object alone, and any variadic arguments are
    // ignored. Only Cant methods read varargs. Every other signature is refused with an error
    // line.
    if (m->signature == Host_Signature::None) return method_as<void* (*)(void*)>(m->fn)(obj);
    if (m->signature != Host_Signature::Cant) {
        host_error(obj, "%s: %s: not a host-internal method", obj->o_class->name->s_name, s->s_name);
        return nullptr;
    }
    long arity = host_internal_arity(s);
    // Slots past the arity stay null.
    void* a[5] = {};
    va_list args;
    va_start(args, s);
    for (long i = 0; i < arity; ++i) a[i] = va_arg(args, void*);
    va_end(args);
    return call_host_internal(*m, obj, arity, a);
}

// x is notified of the changes of object_to_attach.
t_max_err object_attach_byptr_register(void* x, void* object_to_attach, symbol* name_space) {
    auto* observer = static_cast<t_object*>(x);
    auto* subject = static_cast<t_object*>(object_to_attach);
    Host_Registry& r = Host_Registry::instance();
    if (!r.is_object(observer) || !r.is_object(subject)) {
        host_error(nullptr, "object_attach_byptr_register: unknown object");
        return MAX_ERR_INVALID_PTR;
    }
    // Attaching twice is a no-op, so each observer appears at most once per subject and the first
    // attach's name space is kept. Both sides are recorded so detach_all can unlink from either
    // end.
    for (const Host_Observer& o : state_of(subject)->observers)
        if (o.observer == observer) return MAX_ERR_NONE;
    state_of(subject)->observers.push_back({observer, name_space});
    state_of(observer)->subjects.push_back(subject);
    return MAX_ERR_NONE;
}

t_object* newinstance(symbol* s, short argc, const atom* argv) {
    if (!s) return nullptr;
    // A class registered under the name wins over the "jit." fallback. A placeholder ignores argc
    // and argv.
    if (t_class* c = class_findbyname(box_name_space(), s)) return create_from_class(c, s, argc, argv);
    if (std::strncmp(s->s_name, matrix_extension_prefix, std::strlen(matrix_extension_prefix)) == 0)
        return static_cast<t_object*>(object_alloc(placeholder_class()));
    host_error(nullptr, "newinstance: no class \"%s\"", s->s_name);
    return nullptr;
}

void freeobject(t_object* x) {
    // The error code is dropped.
    object_free(x);
}

t_object* host_create(const char* classname, short ac, const atom* av) {
    // Unlike newinstance, there is no placeholder fallback. gensym maps a null classname to the
    // empty name.
    symbol* name = gensym(classname);
    t_class* c = class_findbyname(box_name_space(), name);
    if (!c) {
        host_error(nullptr, "host_create: no class \"%s\"", name->s_name);
        return nullptr;
    }
    return create_from_class(c, name, ac, av);
}

}  // extern "C"
