// Console lines of objects and of the runtime itself.
//
// Without a sink a line is printed to standard error the way the host's
// console window would show it: "<class name>: <text>" for an object's
// line, "max: <text>" for a line without object, and an error line with
// "error: " before the text. One trailing newline of the text is dropped.
#include "host_console.h"

#include <cstdarg>
#include <cstdio>

#include "host_registry.h"

namespace zemhost {

Host_Console& Host_Console::instance() {
    static Host_Console* console = new Host_Console;  // used until the process ends
    return *console;
}

void Host_Console::set_sink(host_console_sink new_sink, void* new_ctx) {
    std::lock_guard<std::mutex> guard(lock);
    sink = new_sink;
    ctx = new_ctx;
}

void Host_Console::get_sink(host_console_sink* out_sink, void** out_ctx) {
    std::lock_guard<std::mutex> guard(lock);
    if (out_sink) *out_sink = sink;
    if (out_ctx) *out_ctx = ctx;
}

void Host_Console::line(t_object* obj, bool is_error, const std::string& text) {
    host_console_sink to;
    void* to_ctx;
    get_sink(&to, &to_ctx);
    if (to) {
        to(to_ctx, obj, is_error ? 1 : 0, text.c_str());
        return;
    }
    std::string shown = text;
    if (!shown.empty() && shown.back() == '\n') shown.pop_back();
    std::string name = Host_Registry::instance().class_name_of(obj);
    std::fprintf(stderr, "%s: %s%s\n", name.empty() ? "max" : name.c_str(), is_error ? "error: " : "", shown.c_str());
}

std::string format_text(const char* fmt, va_list args) {
    if (!fmt) return std::string();
    va_list measure;
    va_copy(measure, args);
    int n = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&out[0], out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

void host_error(t_object* obj, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = format_text(fmt, args);
    va_end(args);
    Host_Console::instance().line(obj, true, text);
}

}  // namespace zemhost

using zemhost::Host_Console;

extern "C" {

void object_post(t_object* x, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = zemhost::format_text(fmt, args);
    va_end(args);
    Host_Console::instance().line(x, false, text);
}

void object_error(t_object* x, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = zemhost::format_text(fmt, args);
    va_end(args);
    Host_Console::instance().line(x, true, text);
}

void host_set_console_sink(host_console_sink sink, void* ctx) {
    Host_Console::instance().set_sink(sink, ctx);
}

void host_get_console_sink(host_console_sink* sink, void** ctx) {
    Host_Console::instance().get_sink(sink, ctx);
}

}  // extern "C"
