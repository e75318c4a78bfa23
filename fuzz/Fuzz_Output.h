// An output that formats every line it is given and keeps none, so that a
// fuzz run checks each format against its arguments without filling memory.
// Lists and app messages it drops, as the silent output does.
#pragma once

#include "Silent_Output.h"

class Fuzz_Output final : public Silent_Output {
public:
    void info(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void warn(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void err(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void debug(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void trace(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    // Every level on: every log line's arguments are read.
    bool is_debug() override { return true; }
    bool is_trace() override { return true; }

    // Lines seen, for the regression driver's summary.
    long lines = 0;
};
