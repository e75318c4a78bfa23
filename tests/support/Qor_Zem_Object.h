// A qor_zem object made through the host runtime as a patch box with this
// text would make it: "Steady @period 16" gives the app name and the
// attribute. Null when the host refuses it.
#pragma once

#include <string>

#include "host_driver.h"

inline t_object* make_qor_zem(const std::string& arguments) {
    long ac = 0;
    atom* av = nullptr;
    if (!arguments.empty()) atom_setparse(&ac, &av, arguments.c_str());
    t_object* x = host_create("qor_zem", short(ac), av);
    sysmem_freeptr(av);
    return x;
}
