/*
 * Implements the probe test class on the host driver's API. probe_new makes three outlets and one
 * proxy inlet and sets period to period_max before processing attribute arguments, so the creation
 * arguments can override it. It then attaches the object to itself so it receives its own
 * attribute notifications. Each message handler goes through record, which stores the inlet the
 * call came in on and appends a text line to the shared Probe::calls. probe_notify caps period
 * after a change. register_class returns early once the class exists, and create parses a string
 * into atoms for host_create.
 */
#include "Probe.h"

#include <cstddef>
#include <cstring>

std::vector<std::string> Probe::calls;

namespace {

// atom_gettext allocates the text, so it is copied and then freed. A null result gives an empty
// string.
std::string text_of(long ac, const atom* av) {
    char* text = nullptr;
    long size = 0;
    atom_gettext(ac, av, &size, &text, 0);
    std::string out = text ? text : "";
    sysmem_freeptr(text);
    return out;
}

void record(Probe* x, const std::string& call) {
    // The proxy inlet is read while the call is in progress; it tells inlet 0 from inlet 1.
    x->inlet_seen = proxy_getinlet(&x->ob);
    Probe::calls.push_back(call);
}

void* probe_new(symbol* s, long ac, atom* av) {
    auto* x = static_cast<Probe*>(object_alloc(class_findbyname(gensym("box"), gensym("probe"))));
    // Made from the right: the first one made ends up as outlet 2.
    for (int i = 2; i >= 0; --i) x->outlets[i] = outlet_new(x, nullptr);
    // The proxy becomes inlet 1 and writes the receiving inlet into inlet_store.
    x->proxy = proxy_new(x, 1, &x->inlet_store);
    x->period = Probe::period_max;
    attr_args_process(x, static_cast<short>(ac), av);
    object_attach_byptr_register(x, x, gensym("box"));
    return x;
}

void probe_free(Probe* x) {
    Probe::calls.push_back("free");
}

void probe_bang(Probe* x) { record(x, "bang"); }
void probe_int(Probe* x, t_atom_long n) { record(x, "int " + std::to_string(n)); }
void probe_float(Probe* x, double f) {
    atom a;
    atom_setfloat(&a, f);
    // The float is formatted through atom_gettext, so its text matches the host's own float
    // formatting.
    record(x, "float " + text_of(1, &a));
}
void probe_name(Probe* x, symbol* s) { record(x, std::string("name ") + s->s_name); }
void probe_opt(Probe* x, t_atom_long n) { record(x, "opt " + std::to_string(n)); }
void probe_optname(Probe* x, symbol* s) { record(x, std::string("optname ") + s->s_name); }
void probe_list(Probe* x, symbol* s, long ac, atom* av) { record(x, std::string(s->s_name) + " " + text_of(ac, av)); }

// Echoes its arguments on the outlets: int on 0, list on 1, anything on 2.
void probe_echo(Probe* x, symbol* s, long ac, atom* av) {
    record(x, "echo");
    outlet_int(x->outlets[0], ac);
    outlet_list(x->outlets[1], nullptr, static_cast<short>(ac), av);
    outlet_anything(x->outlets[2], gensym("echoed"), static_cast<short>(ac), av);
}

void probe_assist(Probe* x, void* b, long m, long a, char* s) {
    // Only outlet 0 gets a description; m of 2 selects outlets.
    if (m == 2 && a == 0) std::strcpy(s, "first outlet");
}

t_max_err probe_notify(Probe* x, symbol* s, symbol* msg, void* sender, void* data) {
    // Notifications other than attr_modified are ignored.
    if (msg != gensym("attr_modified")) return MAX_ERR_NONE;
    auto* name = static_cast<symbol*>(object_method(sender, gensym("getname")));
    Probe::calls.push_back(std::string("notify ") + s->s_name + " " + name->s_name);
    // Only the upper bound is enforced: a period above 1500 becomes 1500.
    if (name == gensym("period") && x->period > Probe::period_max) x->period = Probe::period_max;
    return MAX_ERR_NONE;
}

}  // namespace

void Probe::register_class() {
    // A second call finds the class already registered and adds nothing.
    if (class_findbyname(gensym("box"), gensym("probe"))) return;
    t_class* c = class_new("probe", as_method(&probe_new), as_method(&probe_free), sizeof(Probe), nullptr, A_GIMME, 0);
    class_addmethod(c, as_method(&probe_bang), "bang", 0);
    class_addmethod(c, as_method(&probe_int), "int", A_LONG, 0);
    class_addmethod(c, as_method(&probe_float), "float", A_FLOAT, 0);
    class_addmethod(c, as_method(&probe_name), "name", A_SYM, 0);
    // A_DEFLONG and A_DEFSYM let opt and optname arrive without an argument.
    class_addmethod(c, as_method(&probe_opt), "opt", A_DEFLONG, 0);
    class_addmethod(c, as_method(&probe_optname), "optname", A_DEFSYM, 0);
    class_addmethod(c, as_method(&probe_list), "list", A_GIMME, 0);
    class_addmethod(c, as_method(&probe_echo), "echo", A_GIMME, 0);
    class_addmethod(c, as_method(&probe_assist), "assist", A_CANT, 0);
    class_addmethod(c, as_method(&probe_notify), "notify", A_CANT, 0);
    class_addattr(c, attr_offset_new("period", gensym("long"), 0, nullptr, nullptr, offsetof(Probe, period)));
    class_addattr(c, attr_offset_new("mode", gensym("long"), 0, nullptr, nullptr, offsetof(Probe, mode)));
    class_register(gensym("box"), c);
}

Probe* Probe::create(const char* args) {
    register_class();
    long ac = 0;
    atom* av = nullptr;
    atom_setparse(&ac, &av, args);
    auto* x = reinterpret_cast<Probe*>(host_create("probe", static_cast<short>(ac), av));
    // The parsed atoms are released once host_create has received them.
    sysmem_freeptr(av);
    return x;
}
