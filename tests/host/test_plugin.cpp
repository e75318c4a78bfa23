// A minimal plug-in: its entry point registers one class in the "box" name
// space, the way the real plug-in's does.
#include "max_host.h"

namespace {

struct Plug {
    t_object ob;
};

void* plug_new(symbol*, long, atom*) {
    t_class* c = class_findbyname(gensym("box"), gensym("plugtest"));
    return object_alloc(c);
}

}  // namespace

// The host looks the entry point up as "main"; C++ reserves that name for
// the program's own entry, so the symbol name is given to the linker.
extern "C" __attribute__((visibility("default"))) void plugin_entry(void*) __asm__("main");

void plugin_entry(void*) {
    t_class* c = class_new("plugtest", reinterpret_cast<method>(reinterpret_cast<void (*)()>(&plug_new)), nullptr,
                           sizeof(Plug), nullptr, A_GIMME, 0);
    class_register(gensym("box"), c);
}
