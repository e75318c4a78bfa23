// The host binding of a C++ class: makes the host class, turns member
// functions into host methods and "long" fields into attributes, and makes
// and ends the C++ object with each host object.
//
//     class Thing : public MaxCpp6<Thing, Thing_Fields> {
//     public:
//         Thing(Box* box, symbol* s, short argc, atom* argv);
//         void bang();
//         void gain(t_atom_long value);
//     };
//     Thing::make_class("thing");
//     Thing::add_method<&Thing::bang>("bang");
//     Thing::add_method<&Thing::gain>("gain");
//     Thing::add_attribute("level", &Thing_Fields::level);
//     Thing::register_class();
//
// The host type of a method follows from its signature:
//   void ()                                   no arguments
//   void (t_atom_long)                        one long (A_LONG; A_DEFLONG when optional)
//   void (symbol*)                            one symbol (A_SYM; A_DEFSYM when optional)
//   void (symbol*, long, atom*)               any atoms (A_GIMME)
// Host-internal methods (A_CANT), reached through object_method:
//   void (void* box, long place, long index, char* text)   "assist"
//   t_max_err (symbol* s, symbol* msg, void* sender, void* data)   "notify"
//   void (void* w)                                          "fileusage"
//
// The host checks a message's atoms against the declared type before the
// method runs, so a symbol for a long, or a missing required value, gets the
// host's error line and never reaches the object.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "MaxCppBase.h"

template <typename T, typename Fields>
class MaxCpp6 : public MaxCppBase<T, Fields> {
public:
    using Box = typename MaxCppBase<T, Fields>::Box;
    using MaxCppBase<T, Fields>::m_class;

    // Makes the class: objects take any atoms at creation.
    static t_class* make_class(const char* name) {
        m_class = class_new(name, as_method(&create), as_method(&destroy), long(sizeof(Box)), nullptr, A_GIMME, 0);
        return m_class;
    }

    // Registers a member function as the method `name` (see above).
    template <auto M>
    static void add_method(const char* name, bool optional = false) {
        using F = decltype(M);
        if constexpr (std::is_same_v<F, void (T::*)()>)
            class_addmethod(m_class, as_method(&call_none<M>), name, 0);
        else if constexpr (std::is_same_v<F, void (T::*)(t_atom_long)>)
            class_addmethod(m_class, as_method(&call_long<M>), name, optional ? A_DEFLONG : A_LONG, 0);
        else if constexpr (std::is_same_v<F, void (T::*)(symbol*)>)
            class_addmethod(m_class, as_method(&call_sym<M>), name, optional ? A_DEFSYM : A_SYM, 0);
        else if constexpr (std::is_same_v<F, void (T::*)(symbol*, long, atom*)>)
            class_addmethod(m_class, as_method(&call_gimme<M>), name, A_GIMME, 0);
        else if constexpr (std::is_same_v<F, void (T::*)(void*, long, long, char*)>)
            class_addmethod(m_class, as_method(&call_assist<M>), name, A_CANT, 0);
        else if constexpr (std::is_same_v<F, t_max_err (T::*)(symbol*, symbol*, void*, void*)>)
            class_addmethod(m_class, as_method(&call_notify<M>), name, A_CANT, 0);
        else if constexpr (std::is_same_v<F, void (T::*)(void*)>)
            class_addmethod(m_class, as_method(&call_fileusage<M>), name, A_CANT, 0);
        else
            static_assert(sizeof(F) == 0, "no host method shape for this member function");
    }

    // Registers a field of the object's Fields as a "long" attribute.
    static void add_attribute(const char* name, t_atom_long Fields::*field) {
        static const Fields probe{};
        const auto* base = reinterpret_cast<const char*>(&probe);
        const auto* at = reinterpret_cast<const char*>(&(probe.*field));
        const long offset = long(offsetof(Box, fields)) + long(at - base);
        class_addattr(m_class, attr_offset_new(name, gensym("long"), ATTR_FLAGS_NONE, nullptr, nullptr, offset));
    }

    static t_max_err register_class() { return class_register(gensym("box"), m_class); }

protected:
    using MaxCppBase<T, Fields>::MaxCppBase;

private:
    static T* self(void* x) { return static_cast<Box*>(x)->self; }

    // The host's create function: the block, its attribute defaults, the C++
    // object, and the object attached to itself so that it is notified of
    // its own attribute changes. Nothing is thrown across the host.
    static void* create(symbol* s, long argc, atom* argv) {
        auto* box = static_cast<Box*>(object_alloc(m_class));
        if (!box) return nullptr;
        box->fields = Fields{};
        const short ac = short(argc < 0 ? 0 : argc > SHRT_MAX ? SHRT_MAX : argc);
        try {
            box->self = new T(box, s, ac, argv);
        } catch (...) {
            box->self = nullptr;
        }
        if (!box->self) {
            object_free(box);
            return nullptr;
        }
        object_attach_byptr_register(box, box, gensym("box"));
        return box;
    }

    static void destroy(void* x) {
        Box* box = static_cast<Box*>(x);
        T* object = box->self;
        box->self = nullptr;
        delete object;
    }

    template <auto M>
    static void call_none(t_object* x) {
        (self(x)->*M)();
    }
    template <auto M>
    static void call_long(t_object* x, t_atom_long v) {
        (self(x)->*M)(v);
    }
    template <auto M>
    static void call_sym(t_object* x, symbol* s) {
        (self(x)->*M)(s);
    }
    template <auto M>
    static void call_gimme(t_object* x, symbol* s, long argc, atom* argv) {
        (self(x)->*M)(s, argc, argv);
    }
    // object_method hands host-internal methods pointer-sized arguments.
    template <auto M>
    static void* call_assist(void* x, void* b, void* place, void* index, void* text) {
        (self(x)->*M)(b, long(reinterpret_cast<intptr_t>(place)), long(reinterpret_cast<intptr_t>(index)),
                      static_cast<char*>(text));
        return nullptr;
    }
    template <auto M>
    static t_max_err call_notify(void* x, symbol* s, symbol* msg, void* sender, void* data) {
        return (self(x)->*M)(s, msg, sender, data);
    }
    template <auto M>
    static void* call_fileusage(void* x, void* w) {
        (self(x)->*M)(w);
        return nullptr;
    }
};
