// A small class registered by the tests as "probe": three outlets, one proxy
// inlet, two long attributes, methods of every declared shape. Each call is
// written to Probe::calls as "<selector> <arguments>" so tests can compare.
#pragma once

#include <string>
#include <vector>

#include "host_driver.h"

struct Probe {
    t_object ob;
    t_atom_long period;  // attribute, clamped to 1..1500 by notify
    t_atom_long mode;    // attribute
    long inlet_store;    // the proxy's stuffloc
    long inlet_seen;     // proxy_getinlet during the last call
    void* outlets[3];
    void* proxy;

    static std::vector<std::string> calls;
    static constexpr t_atom_long period_max = 1500;

    // Registers the class once per process.
    static void register_class();
    static Probe* create(const char* args = "");
};
