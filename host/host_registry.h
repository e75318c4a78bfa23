// The runtime's record of what it has made and not yet freed (objects,
// outlets, proxies), so that a stale or foreign pointer handed back by a
// caller is answered with an error line instead of being dereferenced; and
// the classes registered in each name space.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "max_host.h"

namespace zemhost {

enum class Host_Kind { None, Object, Outlet, Proxy };

class Host_Registry {
public:
    static Host_Registry& instance();

    void add(const void* p, Host_Kind kind);
    void remove(const void* p);
    Host_Kind kind(const void* p);
    bool is_object(const void* p) { return kind(p) == Host_Kind::Object; }
    // The class name of a live object, or the empty text.
    std::string class_name_of(const t_object* obj);

    // A later registration of the same name replaces the earlier one.
    void register_class(symbol* name_space, t_class* c);
    t_class* find_class(symbol* name_space, symbol* name);

private:
    std::mutex lock;
    std::unordered_map<const void*, Host_Kind> live;
    std::map<std::pair<symbol*, symbol*>, t_class*> classes;
};

}  // namespace zemhost
