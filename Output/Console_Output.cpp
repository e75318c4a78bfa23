#include "Console_Output.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "max_host.h"

namespace {

// The whole line, however long: the console cuts it where it must.
std::string format(const char* fmt, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (length <= 0) return std::string();
    std::string line(size_t(length) + 1, '\0');
    std::vsnprintf(&line[0], line.size(), fmt, args);
    line.resize(size_t(length));
    return line;
}

// Errors and warnings go to the console as errors, information as a post.
void post_line(bool as_error, const char* fmt, va_list args) {
    const std::string line = format(fmt, args);
    if (as_error) object_error(nullptr, "%s", line.c_str());
    else object_post(nullptr, "%s", line.c_str());
}

}  // namespace

void Console_Output::info(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    post_line(false, fmt, args);
    va_end(args);
}

void Console_Output::warn(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    post_line(true, fmt, args);
    va_end(args);
}

void Console_Output::err(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    post_line(true, fmt, args);
    va_end(args);
}

Console_Output& Console_Output::instance() {
    static Console_Output console;
    return console;
}
