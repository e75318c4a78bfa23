// An output that records every line it is given, by level, for tests to
// read back. Safe to use from several threads.
#pragma once

#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

#include "IMAX_Lumadeck_Output.h"

class Recording_Output final : public IMAX_Lumadeck_Output {
public:
    enum Level { INFO, WARN, ERR, DEBUG, TRACE, LEVELS };

    void info(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void warn(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void err(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void debug(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void trace(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    bool is_debug() override { return true; }
    bool is_trace() override { return true; }
    void note(const AtomList&) override {}
    void capture(const AtomList&) override {}
    void multi(const AtomList&) override {}
    void multi(const std::string&, int) override {}
    void multi(const std::string&, const std::string&) override {}

    std::vector<std::string> lines(Level level) const;
    void clear();

private:
    void record(Level level, const char* fmt, va_list args);

    mutable std::mutex mutex;
    std::vector<std::string> recorded[LEVELS];
};
