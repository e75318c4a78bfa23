// Error lines of the matrix extension. The callers log their own failures
// through the host console; these lines tell a developer which operation of
// the runtime refused which value.
#pragma once

void jit_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
