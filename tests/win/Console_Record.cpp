// Stand-in for the two console calls of the host that the Windows platform
// functions use; the plug-in gets them from the host application itself.
#include "Console_Record.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "max_host.h"

namespace {

std::mutex lock;
std::vector<std::string> errors;

std::string format(const char* fmt, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt, args);
    return text;
}

}  // namespace

std::vector<std::string> console_errors() {
    std::lock_guard<std::mutex> guard(lock);
    return errors;
}

void clear_console() {
    std::lock_guard<std::mutex> guard(lock);
    errors.clear();
}

extern "C" {

void object_post(t_object*, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::fprintf(stderr, "max: %s\n", format(fmt, args).c_str());
    va_end(args);
}

void object_error(t_object*, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = format(fmt, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(lock);
    errors.push_back(text);
}
}
