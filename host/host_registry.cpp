/*
 * Keeps two maps under one mutex: live pointers to their kind, and (name space, name) pairs to
 * classes. Any pointer missing from the live map, null included, reports Host_Kind::None. The
 * registry is allocated once and never destroyed. class_name_of answers with empty text for a
 * non-object or an object without a class.
 */
#include "host_registry.h"

#include "host_class.h"

namespace zemhost {

Host_Registry& Host_Registry::instance() {
    static Host_Registry* registry = new Host_Registry;  // classes live until the process ends
    return *registry;
}

void Host_Registry::add(const void* p, Host_Kind kind) {
    std::lock_guard<std::mutex> guard(lock);
    live[p] = kind;
}

void Host_Registry::remove(const void* p) {
    std::lock_guard<std::mutex> guard(lock);
    live.erase(p);
}

Host_Kind Host_Registry::kind(const void* p) {
    if (!p) return Host_Kind::None;
    std::lock_guard<std::mutex> guard(lock);
    auto it = live.find(p);
    return it == live.end() ? Host_Kind::None : it->second;
}

std::string Host_Registry::class_name_of(const t_object* obj) {
    if (!is_object(obj) || !obj->o_class) return std::string();
    return obj->o_class->name->s_name;
}

void Host_Registry::register_class(symbol* name_space, t_class* c) {
    std::lock_guard<std::mutex> guard(lock);
    classes[{name_space, c->name}] = c;
}

t_class* Host_Registry::find_class(symbol* name_space, symbol* name) {
    std::lock_guard<std::mutex> guard(lock);
    auto it = classes.find({name_space, name});
    return it == classes.end() ? nullptr : it->second;
}

}  // namespace zemhost
