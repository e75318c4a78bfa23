/*
 * Keeps every live object in three maps under one recursive mutex. entries_ goes from pointer to
 * order number and name, by_order_ from order number to the typed object, and by_name_ from name
 * to object. Each lookup by raw pointer goes through entries_ first, so a pointer never added or
 * already destroyed is simply not found.
 */
#include "jit_registry.h"

Jit_Registry& Jit_Registry::instance() {
    // Lives as long as the process: objects may be freed from static destructors of callers.
    static Jit_Registry* registry = new Jit_Registry;
    return *registry;
}

void Jit_Registry::add(Jit_Object* object) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    uint64_t order = next_order_++;
    entries_[object] = Entry{order, nullptr};
    by_order_[order] = object;
}

bool Jit_Registry::destroy(void* object) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    auto it = entries_.find(object);
    if (it == entries_.end()) return false;
    // The object is taken from by_order_ and deleted only after every map has let go of it.
    Jit_Object* live = by_order_[it->second.order];
    if (it->second.name) by_name_.erase(it->second.name);
    by_order_.erase(it->second.order);
    entries_.erase(it);
    delete live;
    return true;
}

Jit_Object* Jit_Registry::find_live(void* object) const {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    auto it = entries_.find(object);
    return it == entries_.end() ? nullptr : by_order_.at(it->second.order);
}

Jit_Object* Jit_Registry::bind(Jit_Object* object, symbol* name) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    auto it = entries_.find(object);
    if (it == entries_.end() || !name) return nullptr;
    auto owner = by_name_.find(name);
    // Binding an object to the name it already holds succeeds and changes nothing; a name held by
    // another object is refused.
    if (owner != by_name_.end()) return owner->second == object ? object : nullptr;
    // Releasing the previous name keeps each object under at most one name.
    if (it->second.name) by_name_.erase(it->second.name);
    it->second.name = name;
    by_name_[name] = object;
    return object;
}

bool Jit_Registry::unbind(Jit_Object* object) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    auto it = entries_.find(object);
    if (it == entries_.end() || !it->second.name) return false;
    by_name_.erase(it->second.name);
    it->second.name = nullptr;
    return true;
}

Jit_Object* Jit_Registry::find_named(symbol* name) const {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
}

void Jit_Registry::set_class_failing(const char* classname, bool fail) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (fail) failing_classes_.insert(classname);
    else failing_classes_.erase(classname);
}

bool Jit_Registry::class_failing(symbol* classname) const {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return !failing_classes_.empty() && failing_classes_.count(classname->s_name) != 0;
}
