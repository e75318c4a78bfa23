// A host object with four outlets made as the plug-in makes them (from the
// right), for outputs to send on. Freed with the box.
#pragma once

#include "max_host.h"

class Outlet_Box {
public:
    static constexpr int outlet_count = 4;

    Outlet_Box();
    ~Outlet_Box();
    Outlet_Box(const Outlet_Box&) = delete;
    Outlet_Box& operator=(const Outlet_Box&) = delete;

    t_object* object() const { return obj; }
    void** outlets() { return outlet_array; }

private:
    t_object* obj;
    void* outlet_array[outlet_count];
};
