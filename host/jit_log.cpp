// One line per failed operation, on the host console as an error line, the
// way the host application reports what its matrix extension refused.
#include "jit_log.h"

#include <cstdarg>
#include <cstdio>

#include "max_host.h"

void jit_error(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    object_error(nullptr, "jit: %s", line);
}
