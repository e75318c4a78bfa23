// Where console lines go: the sink a test or the command-line host installs,
// or standard error when none is installed.
#pragma once

#include <mutex>
#include <string>

#include "host_driver.h"

namespace zemhost {

class Host_Console {
public:
    static Host_Console& instance();

    void set_sink(host_console_sink sink, void* ctx);
    void get_sink(host_console_sink* sink, void** ctx);
    // Delivers one line; the sink is called without the console's lock held.
    void line(t_object* obj, bool is_error, const std::string& text);

private:
    std::mutex lock;
    host_console_sink sink = nullptr;
    void* ctx = nullptr;
};

// printf-style formatting into a string of any length.
std::string format_text(const char* fmt, va_list args);
// The runtime's own error lines, formatted; obj may be null.
void host_error(t_object* obj, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace zemhost
