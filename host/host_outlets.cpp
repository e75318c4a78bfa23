// Outlets, proxy inlets and the sink that receives every outlet message.
#include <mutex>

#include "host_class.h"
#include "host_console.h"
#include "host_driver.h"
#include "host_object_state.h"
#include "host_registry.h"

namespace zemhost {

namespace {

// A single process-wide sink and context pair. The mutex lets set and get see the pair together.
// The instance is heap-allocated and never deleted.
class Outlet_Sink {
public:
    static Outlet_Sink& instance() {
        static Outlet_Sink* sink = new Outlet_Sink;
        return *sink;
    }
    void set(host_outlet_sink s, void* c) {
        std::lock_guard<std::mutex> guard(lock);
        sink = s;
        ctx = c;
    }
    void get(host_outlet_sink* s, void** c) {
        std::lock_guard<std::mutex> guard(lock);
        if (s) *s = sink;
        if (c) *c = ctx;
    }

private:
    std::mutex lock;
    host_outlet_sink sink = nullptr;
    void* ctx = nullptr;
};

template <typename T>
void erase_one(std::vector<T*>& list, T* item) {
    // Removes only the first match.
    for (auto it = list.begin(); it != list.end(); ++it)
        if (*it == item) { list.erase(it); return; }
}

// Delivers one message; the sink runs without any lock of the runtime held.
void* send(void* o, symbol* s, short ac, const atom* av) {
    if (Host_Registry::instance().kind(o) != Host_Kind::Outlet) {
        host_error(nullptr, "outlet: not an outlet of this host");
        return nullptr;
    }
    auto* outlet = static_cast<Host_Outlet*>(o);
    const auto& list = state_of(outlet->owner)->outlets;
    long number = 0;
    // The number is the index counted from the end. With outlets made a, b, c, the list is [a, b,
    // c], so c (i = 2) is outlet 0 and a is outlet 2.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == outlet) number = static_cast<long>(list.size() - 1 - i);
    if (ac < 0 || !av) ac = 0;
    host_outlet_sink sink;
    void* ctx;
    Outlet_Sink::instance().get(&sink, &ctx);
    // With no sink set, the message is dropped but o is still returned. A null selector is sent as
    // the empty symbol.
    if (sink) sink(ctx, outlet->owner, number, s ? s : gensym(""), ac, av);
    return o;
}

}  // namespace

void release_outlet(Host_Outlet* o) {
    // Needs the owner's state to still exist; release_object_state calls this before deleting that
    // state. Removal from the registry makes any later send or free through the pointer fail with
    // an error line.
    erase_one(state_of(o->owner)->outlets, o);
    Host_Registry::instance().remove(o);
    delete o;
}

void release_proxy(Host_Proxy* p) {
    erase_one(state_of(p->owner)->proxies, p);
    Host_Registry::instance().remove(p);
    delete p;
}

}  // namespace zemhost

using namespace zemhost;

extern "C" {

void* outlet_new(void* x, const char* type) {
    auto* owner = static_cast<t_object*>(x);
    if (!Host_Registry::instance().is_object(owner)) {
        host_error(nullptr, "outlet_new: unknown object");
        return nullptr;
    }
    // The type is not used. Being appended, the new outlet becomes outlet 0 and every earlier
    // outlet's number rises by one.
    auto* o = new Host_Outlet{owner};
    state_of(owner)->outlets.push_back(o);
    Host_Registry::instance().add(o, Host_Kind::Outlet);
    return o;
}

void* outlet_anything(void* o, symbol* s, short ac, const atom* av) {
    return send(o, s, ac, av);
}

void* outlet_list(void* o, symbol* s, short ac, const atom* av) {
    // The s argument is ignored; the selector is always "list".
    return send(o, gensym("list"), ac, av);
}

void* outlet_int(void* o, t_atom_long n) {
    atom a;
    atom_setlong(&a, n);
    return send(o, gensym("int"), 1, &a);
}

void* proxy_new(void* x, long id, long* stuffloc) {
    auto* owner = static_cast<t_object*>(x);
    if (!Host_Registry::instance().is_object(owner)) {
        host_error(nullptr, "proxy_new: unknown object");
        return nullptr;
    }
    // The id and stuffloc are only recorded here; inlet_id is not changed.
    auto* p = new Host_Proxy{owner, id, stuffloc};
    state_of(owner)->proxies.push_back(p);
    Host_Registry::instance().add(p, Host_Kind::Proxy);
    return p;
}

long proxy_getinlet(t_object* master) {
    // An unknown object gets 0, the same value inlet_id starts with.
    if (!Host_Registry::instance().is_object(master)) return 0;
    return state_of(master)->inlet_id;
}

long host_outlet_count(t_object* x) {
    if (!Host_Registry::instance().is_object(x)) return 0;
    return static_cast<long>(state_of(x)->outlets.size());
}

void host_set_outlet_sink(host_outlet_sink sink, void* ctx) {
    Outlet_Sink::instance().set(sink, ctx);
}

void host_get_outlet_sink(host_outlet_sink* sink, void** ctx) {
    Outlet_Sink::instance().get(sink, ctx);
}

}  // extern "C"
