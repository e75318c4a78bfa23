// An output that keeps every line it is given, with its level, so that
// tests can look for the lines the code promises.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "IMAX_Lumadeck_Output.h"

class Recording_Output final : public IMAX_Lumadeck_Output {
public:
    struct Line {
        std::string level;
        std::string text;
    };

    void info(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void warn(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void err(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void debug(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void trace(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    bool is_debug() override { return debug_on; }
    bool is_trace() override { return true; }
    void note(const AtomList&) override {}
    void capture(const AtomList&) override {}
    void multi(const AtomList&) override {}
    void multi(const std::string&, int) override {}
    void multi(const std::string&, const std::string&) override {}

    // Lines of one level, in order.
    std::vector<std::string> at(const std::string& level) const;
    // Lines of one level that contain the text.
    int count(const std::string& level, const std::string& part) const;
    void clear() {
        std::lock_guard<std::mutex> guard(lines_lock);
        lines.clear();
    }

    // The host console lines that only debug output posts.
    bool debug_on = false;
    // Off: lines are dropped, for loops that would flood the record.
    std::atomic<bool> recording{true};
    // Read it directly only when no other thread still logs.
    std::vector<Line> lines;

private:
    // The matrices log from every thread that draws.
    mutable std::mutex lines_lock;
    void add(const char* level, const char* fmt, va_list args);
};
