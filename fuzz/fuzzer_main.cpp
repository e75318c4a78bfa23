// libFuzzer's entry of one fuzz target, the one FUZZ_TARGET names (each
// fuzz program is this file built with its own name). The host's console
// lines (the runtime's own errors for refused input) would drown
// libFuzzer's report; they go to the file that ZEM_FUZZ_CONSOLE names, or
// nowhere when it is unset. A crash still prints its report and saves its
// input as libFuzzer does.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Fuzz_Targets.h"
#include "host_driver.h"

namespace {

const Fuzz_Target* target = nullptr;

// One line each, as the host's console shows them (a text's own newline ends its line).
void to_file(void* file, t_object*, int is_error, const char* text) {
    const size_t n = std::strlen(text);
    const int shown = int(n > 0 && text[n - 1] == '\n' ? n - 1 : n);
    std::fprintf(static_cast<FILE*>(file), "%s%.*s\n", is_error ? "error: " : "", shown, text);
}

void nowhere(void*, t_object*, int, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    target = Fuzz_Targets::find(FUZZ_TARGET);
    if (!target) {
        std::fprintf(stderr, "fuzzer: no target %s (targets: %s)\n", FUZZ_TARGET, Fuzz_Targets::names());
        std::exit(1);
    }
    const char* path = std::getenv("ZEM_FUZZ_CONSOLE");
    FILE* file = path && *path ? std::fopen(path, "w") : nullptr;
    if (path && *path && !file) std::fprintf(stderr, "fuzzer: cannot write %s; console lines dropped\n", path);
    if (file) {
        setvbuf(file, nullptr, _IOLBF, 0);  // the lines before a crash are in the file
        host_set_console_sink(&to_file, file);
    }
    else host_set_console_sink(&nowhere, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return target->run(data, size);
}
