/*
 * Registers a minimal host class once and builds an object of it with outlets created from the
 * highest index down; the destructor frees the object.
 */
#include "Outlet_Box.h"

namespace {

t_class* box_class() {
    static t_class* c = class_new("outlet_box", reinterpret_cast<method>(+[]() -> void* { return nullptr; }), nullptr,
                                  sizeof(t_object), nullptr, A_NOTHING);
    return c;
}

}  // namespace

Outlet_Box::Outlet_Box() : obj(static_cast<t_object*>(object_alloc(box_class()))) {
    // outlet_array[3] is created first.
    for (int i = outlet_count - 1; i >= 0; --i) outlet_array[i] = outlet_new(obj, nullptr);
}

Outlet_Box::~Outlet_Box() {
    object_free(obj);
}
