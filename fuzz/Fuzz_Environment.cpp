/*
 * Builds the process's one fuzz environment on first use. It makes a fresh folder under TMPDIR (or
 * /tmp), points HOME, the snapshot file and the shared file into it, then loads the sharing
 * library and looks up its init function. The folder is removed when the static ends.
 */
#include "Fuzz_Environment.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

const Fuzz_Environment& Fuzz_Environment::get() {
    static Fuzz_Environment environment;
    return environment;
}

Fuzz_Environment::Fuzz_Environment() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zem-fuzz-XXXXXX";
    // mkdtemp rewrites the six X's in place, so the pattern must be a writable string; failure
    // ends the run.
    if (!mkdtemp(pattern.data())) {
        std::perror("fuzz: cannot make a private folder");
        std::abort();
    }
    path = pattern;
    setenv("HOME", path.c_str(), 1);  // the log file
    setenv("ZEM_SNAPSHOT_PATH", (path + "/snapshot.h").c_str(), 1);
    setenv("ZEM_SHARED_FILE", (path + "/_zem").c_str(), 1);
    setenv("ZEM_CUSTOM_LIBUSB", ZEM_FUZZ_SHARING_LIBRARY, 1);
    unsetenv("DISPLAY");
    sharing = dlopen(ZEM_FUZZ_SHARING_LIBRARY, RTLD_NOW);
    init_shared = sharing ? reinterpret_cast<int (*)()>(dlsym(sharing, "libusb_zem_init_shared")) : nullptr;
    // A library that fails to load and one without the init symbol both end here, and dlerror
    // reports whichever step failed.
    if (!init_shared) {
        std::fprintf(stderr, "fuzz: cannot load %s: %s\n", ZEM_FUZZ_SHARING_LIBRARY, dlerror());
        std::abort();
    }
}

Fuzz_Environment::~Fuzz_Environment() {
    // The error_code overload lets removal failures pass quietly instead of throwing from the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

void Fuzz_Environment::reset_shared_record() const { init_shared(); }
