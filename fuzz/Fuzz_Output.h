// An output that formats every line it is given and keeps none, so that a
// fuzz run checks each format against its arguments without filling memory.
#pragma once

#include <string>

#include "IMAX_Lumadeck_Output.h"

class Fuzz_Output final : public IMAX_Lumadeck_Output {
public:
    void info(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void warn(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void err(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void debug(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void trace(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    // Every level on: every log line's arguments are read.
    bool is_debug() override { return true; }
    bool is_trace() override { return true; }
    void note(const AtomList&) override {}
    void capture(const AtomList&) override {}
    void multi(const AtomList&) override {}
    void multi(const std::string&, int) override {}
    void multi(const std::string&, const std::string&) override {}

    // Lines seen, for the regression driver's summary.
    long lines = 0;
};
