// One line per failed operation, on stderr: the runtime has no console of
// its own and must not depend on the host side's sinks.
#include "jit_log.h"

#include <cstdarg>
#include <cstdio>

void jit_error(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "jit: %s\n", line);
}
