// An output for the lines that belong to the process rather than to one
// object: errors and warnings are posted to the host console as they stand,
// as errors of no object (no prefix, no outlet, no log file), information as
// a plain post of no object; debug and trace lines are dropped. The
// platform functions report through it.
#pragma once

#include "IMAXOutput.h"

class Console_Output final : public IMAXOutput {
public:
    void info(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void warn(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void err(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void debug(const char*, ...) override {}
    void trace(const char*, ...) override {}
    bool is_debug() override { return false; }
    bool is_trace() override { return false; }

    // One for the whole process: it has no state.
    static Console_Output& instance();
};
