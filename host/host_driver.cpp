// Host version, file usage records and loading the plug-in.
#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "host_console.h"
#include "host_driver.h"

namespace zemhost {

namespace {

constexpr short default_maxversion = 0x0800;

std::atomic<short>& version() {
    static std::atomic<short> v{default_maxversion};
    return v;
}

struct File_Usage {
    std::mutex lock;
    std::vector<symbol*> names;  // interned, so the texts handed out stay valid
};

File_Usage& file_usage() {
    static File_Usage* usage = new File_Usage;
    return *usage;
}

}  // namespace

}  // namespace zemhost

using namespace zemhost;

extern "C" {

short maxversion(void) {
    return version().load();
}

void host_set_maxversion(short v) {
    version().store(v);
}

void fileusage_addfilename(void* w, long flags, const char* name) {
    if (!name) return;
    File_Usage& u = file_usage();
    std::lock_guard<std::mutex> guard(u.lock);
    u.names.push_back(gensym(name));
}

long host_fileusage_count(void) {
    File_Usage& u = file_usage();
    std::lock_guard<std::mutex> guard(u.lock);
    return static_cast<long>(u.names.size());
}

const char* host_fileusage_name(long i) {
    File_Usage& u = file_usage();
    std::lock_guard<std::mutex> guard(u.lock);
    if (i < 0 || i >= static_cast<long>(u.names.size())) return nullptr;
    return u.names[static_cast<size_t>(i)]->s_name;
}

void host_fileusage_clear(void) {
    File_Usage& u = file_usage();
    std::lock_guard<std::mutex> guard(u.lock);
    u.names.clear();
}

// The plug-in stays loaded for the rest of the process: its classes and
// objects may be in use until then. Its entry point "main" is called with
// one null argument, as the host calls it; its result is not used.
int host_load_plugin(const char* path) {
    if (!path) return 0;
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        host_error(nullptr, "host_load_plugin: %s", dlerror());
        return 0;
    }
    void* entry = dlsym(handle, "main");
    if (!entry) {
        host_error(nullptr, "host_load_plugin: %s: no entry point \"main\"", path);
        return 0;
    }
    reinterpret_cast<void (*)(void*)>(entry)(nullptr);
    return 1;
}

}  // extern "C"
