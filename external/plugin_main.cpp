// The plug-in's only exported symbol: the entry point the host calls once
// after loading it.
#include "Qor_Zem_Class.h"

// The host looks the entry point up as "main"; C++ keeps that name for the
// program's own entry, so the symbol name is given to the linker.
extern "C" __attribute__((visibility("default"))) int plugin_main(void*) __asm__("main");

int plugin_main(void*) {
    return Qor_Zem_Class::main();
}
