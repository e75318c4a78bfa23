// Messages sent to an object's inlets: method lookup, argument checks and
// the call in the shape the method was declared with; attributes by name.
#include "host_acting_object.h"
#include "host_attribute.h"
#include "host_class.h"
#include "host_console.h"
#include "host_driver.h"
#include "host_object_state.h"
#include "host_registry.h"

namespace zemhost {

namespace {

// The value a typed method receives, taken from the message's atoms.
struct Argument {
    t_atom_long l = 0;
    double f = 0.0;
    symbol* s = nullptr;
};

bool is_number(const atom& a) {
    return a.a_type == A_LONG || a.a_type == A_FLOAT;
}

// False when the atoms do not fit the declared argument (a missing required
// value, a symbol for a number, a number for a symbol).
bool read_argument(Host_Signature sig, short ac, const atom* av, Argument* out) {
    bool present = ac > 0;
    switch (sig) {
    case Host_Signature::Long:
    case Host_Signature::DefLong:
        if (!present) return sig == Host_Signature::DefLong;
        out->l = atom_getlong(&av[0]);
        return is_number(av[0]);
    case Host_Signature::Float:
    case Host_Signature::DefFloat:
        if (!present) return sig == Host_Signature::DefFloat;
        out->f = atom_getfloat(&av[0]);
        return is_number(av[0]);
    case Host_Signature::Sym:
    case Host_Signature::DefSym:
        out->s = gensym("");
        if (!present) return sig == Host_Signature::DefSym;
        out->s = atom_getsym(&av[0]);
        return av[0].a_type == A_SYM;
    default:
        return true;
    }
}

void call(const Host_Method& m, t_object* x, symbol* sel, short ac, const atom* av, const Argument& arg) {
    switch (m.signature) {
    case Host_Signature::None:
        method_as<void (*)(t_object*)>(m.fn)(x);
        break;
    case Host_Signature::Gimme:
        method_as<void (*)(t_object*, symbol*, long, atom*)>(m.fn)(x, sel, ac, const_cast<atom*>(av));
        break;
    case Host_Signature::Long:
    case Host_Signature::DefLong:
        method_as<void (*)(t_object*, t_atom_long)>(m.fn)(x, arg.l);
        break;
    case Host_Signature::Float:
    case Host_Signature::DefFloat:
        method_as<void (*)(t_object*, double)>(m.fn)(x, arg.f);
        break;
    case Host_Signature::Sym:
    case Host_Signature::DefSym:
        method_as<void (*)(t_object*, symbol*)>(m.fn)(x, arg.s);
        break;
    case Host_Signature::Cant:
        break;
    }
}

// The id of the inlet at a position: 0 for the object's own inlet, else the
// id its proxy was made with (the last proxy made is the leftmost).
long inlet_id(Host_Object_State* st, long inlet) {
    if (inlet == 0) return 0;
    return st->proxies[st->proxies.size() - static_cast<size_t>(inlet)]->id;
}

// Marks which inlet the message came through while its method runs.
class Inlet_Scope {
public:
    Inlet_Scope(t_object* x, long inlet) : x(x), previous(state_of(x)->inlet_id) {
        Host_Object_State* st = state_of(x);
        st->inlet_id = inlet_id(st, inlet);
        for (Host_Proxy* p : st->proxies)
            if (p->stuffloc) *p->stuffloc = st->inlet_id;
    }
    ~Inlet_Scope() {
        // The method may have freed its own object.
        if (Host_Registry::instance().is_object(x)) state_of(x)->inlet_id = previous;
    }
    Inlet_Scope(const Inlet_Scope&) = delete;
    Inlet_Scope& operator=(const Inlet_Scope&) = delete;

private:
    t_object* x;
    long previous;
};

}  // namespace

}  // namespace zemhost

using namespace zemhost;

extern "C" {

int host_send(t_object* x, long inlet, symbol* sel, short ac, const atom* av) {
    if (!Host_Registry::instance().is_object(x) || !sel) {
        host_error(nullptr, "host_send: unknown object or no selector");
        return 0;
    }
    const char* cls = x->o_class->name->s_name;
    Host_Object_State* st = state_of(x);
    long inlets = static_cast<long>(st->proxies.size()) + 1;
    if (inlet < 0 || inlet >= inlets) {
        host_error(x, "%s: %s: no inlet %ld", cls, sel->s_name, inlet);
        return 0;
    }
    if (ac < 0 || !av) ac = 0;
    const Host_Method* m = x->o_class->find_method(sel);
    if (m && m->signature != Host_Signature::Cant) {
        Argument arg;
        if (!read_argument(m->signature, ac, av, &arg)) {
            host_error(x, "%s: %s: wrong argument type", cls, sel->s_name);
            return 0;
        }
        Inlet_Scope scope(x, inlet);
        Acting_Object_Scope acting(x);
        call(*m, x, sel, ac, av, arg);
        return 1;
    }
    if (Host_Attribute* a = x->o_class->find_attribute(sel)) {
        Inlet_Scope scope(x, inlet);
        Acting_Object_Scope acting(x);
        return set_attribute_by_message(x, a, ac, av);
    }
    host_error(x, "%s: doesn't understand \"%s\"", cls, sel->s_name);
    return 0;
}

}  // extern "C"
