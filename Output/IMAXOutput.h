// The one reporting interface of every component: five printf-style levels
// and two queries. Implementations route each line to an outlet, the console
// and the log file.
#pragma once

class IMAXOutput {
public:
    virtual void info(const char* fmt, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void warn(const char* fmt, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void err(const char* fmt, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void debug(const char* fmt, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void trace(const char* fmt, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual bool is_debug() = 0;
    virtual bool is_trace() = 0;

protected:
    // Deleted through the concrete type or the output adapter, never through this interface.
    ~IMAXOutput() = default;
};
