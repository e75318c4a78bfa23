#include "host_acting_object.h"

#include "host_driver.h"

namespace zemhost {

namespace {

// Per thread: a clock may run on one thread while a message runs on another.
thread_local void* acting = nullptr;

}  // namespace

// Nested calls (a method that sends to another object) name the innermost.
Acting_Object_Scope::Acting_Object_Scope(void* obj) : previous(acting) {
    acting = obj;
}

Acting_Object_Scope::~Acting_Object_Scope() {
    acting = previous;
}

}  // namespace zemhost

extern "C" {

t_object* host_acting_object(void) {
    return static_cast<t_object*>(zemhost::acting);
}

}  // extern "C"
