#include "Fuzz_Output.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Long enough for every line the system writes; longer lines are cut.
constexpr size_t LINE_BYTES = 1024;

}  // namespace

#define FUZZ_LEVEL(name)                        \
    void Fuzz_Output::name(const char* fmt, ...) { \
        char buf[LINE_BYTES];                   \
        va_list args;                           \
        va_start(args, fmt);                    \
        std::vsnprintf(buf, sizeof buf, fmt, args); \
        va_end(args);                           \
        ++lines;                                \
    }
FUZZ_LEVEL(info)
FUZZ_LEVEL(warn)
FUZZ_LEVEL(err)
FUZZ_LEVEL(debug)
FUZZ_LEVEL(trace)
#undef FUZZ_LEVEL
