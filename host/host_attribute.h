// Attributes: "long" fields at a byte offset of the object. An attribute is
// itself an object, so that object_method(attr, "getname") reaches it.
#pragma once

#include "max_host.h"

namespace zemhost {

struct Host_Attribute {
    t_object header;
    symbol* name;
    long offset;
    t_class* owner;  // the class it was added to; null before class_addattr
};

t_class* attribute_class();
bool is_attribute(const void* p);
// A message named after an attribute: stores the value, then notifies the
// attached objects. 1 when stored.
int set_attribute_by_message(t_object* x, Host_Attribute* attr, short ac, const atom* av);

}  // namespace zemhost
