#include "Qor_Zem_Class.h"

#include <sys/utsname.h>

#include <cstdio>

#include "text/Jit_Text_Class.h"
#include "MAX_Lumadeck.h"

char g_banner[128];

namespace {

constexpr size_t OS_TEXT_BYTES = 32;
constexpr int KERNEL_NUMBERS = 3;

}  // namespace

int Qor_Zem_Class::main() {
    MAX_Lumadeck::make_class(NAME);
    MAX_Lumadeck::register_class();
    preload(maxversion());
    MAX_Lumadeck::add_messages();
    _info(nullptr);
    return 0;
}

std::array<const char*, 3> Qor_Zem_Class::jitter_classes(short version) {
    return {"jit.gl.render", Jit_Text_Class::box_name(version), "jit.matrix"};
}

// One object of each class, made and freed at once, so that the classes
// are loaded before any object needs them.
void Qor_Zem_Class::preload(short version) {
    for (const char* name : jitter_classes(version))
        if (t_object* o = newinstance(gensym(name), 0, nullptr)) freeobject(o);
}

std::string Qor_Zem_Class::os_text() {
    int numbers[KERNEL_NUMBERS] = {0, 0, 0};
    utsname u{};
    if (uname(&u) == 0) std::sscanf(u.release, "%d.%d.%d", &numbers[0], &numbers[1], &numbers[2]);
    char text[OS_TEXT_BYTES];
    std::snprintf(text, sizeof text, "Linux %d.%d.%d %d-bit", numbers[0], numbers[1], numbers[2],
                  int(sizeof(void*) * 8));
    return text;
}

void Qor_Zem_Class::_info(t_object* x) {
    // The host version is a signed 16-bit value, printed as the int it becomes.
    const unsigned host_version = static_cast<unsigned>(int(maxversion()));
    std::snprintf(g_banner, sizeof g_banner, "ZEM %s (release-%s) Max: %x, OS: %s", VERSION, RELEASE, host_version,
                  os_text().c_str());
    object_post(x, "%s", g_banner);
}
