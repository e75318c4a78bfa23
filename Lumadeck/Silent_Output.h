// An output that drops everything: where a component logs while it has been
// given no output, so that no call site needs to test for one, and for
// benchmarks and tools that read no line. A user that wants one level after
// all (a count of errors, lines formatted and dropped) overrides just that.
#pragma once

#include <string>

#include "IMAX_Lumadeck_Output.h"

class Silent_Output : public IMAX_Lumadeck_Output {
public:
    void info(const char*, ...) override {}
    void warn(const char*, ...) override {}
    void err(const char*, ...) override {}
    void debug(const char*, ...) override {}
    void trace(const char*, ...) override {}
    bool is_debug() override { return false; }
    bool is_trace() override { return false; }
    void note(const AtomList&) override {}
    void capture(const AtomList&) override {}
    void multi(const AtomList&) override {}
    void multi(const std::string&, int) override {}
    void multi(const std::string&, const std::string&) override {}

    // One for the whole process: it has no state.
    static Silent_Output& instance() {
        static Silent_Output silent;
        return silent;
    }
};
