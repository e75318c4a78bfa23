#include "Recording_Output.h"

#include <cstdio>

#define RECORD_AT(level)          \
    va_list args;                 \
    va_start(args, fmt);          \
    record(level, fmt, args);     \
    va_end(args)

void Recording_Output::info(const char* fmt, ...) { RECORD_AT(INFO); }
void Recording_Output::warn(const char* fmt, ...) { RECORD_AT(WARN); }
void Recording_Output::err(const char* fmt, ...) { RECORD_AT(ERR); }
void Recording_Output::debug(const char* fmt, ...) { RECORD_AT(DEBUG); }
void Recording_Output::trace(const char* fmt, ...) { RECORD_AT(TRACE); }

void Recording_Output::record(Level level, const char* fmt, va_list args) {
    char line[1024];
    std::vsnprintf(line, sizeof line, fmt, args);
    std::lock_guard<std::mutex> lock(mutex);
    recorded[level].emplace_back(line);
}

std::vector<std::string> Recording_Output::lines(Level level) const {
    std::lock_guard<std::mutex> lock(mutex);
    return recorded[level];
}

void Recording_Output::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& level : recorded) level.clear();
}
