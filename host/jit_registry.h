// Every live object of the matrix extension, in creation order, and the
// names bound to them. One process-wide recursive mutex guards the registry
// and every object: each entry point of the extension holds it for the whole
// call, so objects are never used while another thread frees them.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "jit_object.h"

class Jit_Registry {
public:
    static Jit_Registry& instance();

    std::recursive_mutex& mutex() { return mutex_; }

    // Takes ownership.
    void add(Jit_Object* object);
    // Unbinds the object's name, forgets the object and deletes it.
    // False (nothing done) for a pointer that is not a live object.
    bool destroy(void* object);
    // The live object at this address, or null.
    Jit_Object* find_live(void* object) const;

    // Binds a name; the object, or null when the name belongs to another
    // object. An object has at most one name: binding a new one releases the old.
    Jit_Object* bind(Jit_Object* object, symbol* name);
    bool unbind(Jit_Object* object);
    Jit_Object* find_named(symbol* name) const;

    // Calls f(Jit_Object*) for every live object in creation order.
    template <class F>
    void for_each_object(F f) const {
        for (const auto& entry : by_order_) f(entry.second);
    }

    void set_class_failing(const char* classname, bool fail);
    bool class_failing(symbol* classname) const;

private:
    Jit_Registry() = default;

    struct Entry {
        uint64_t order;
        symbol* name;
    };

    mutable std::recursive_mutex mutex_;
    uint64_t next_order_ = 0;
    std::unordered_map<const void*, Entry> entries_;
    std::map<uint64_t, Jit_Object*> by_order_;
    std::unordered_map<symbol*, Jit_Object*> by_name_;
    std::set<std::string> failing_classes_;
};
