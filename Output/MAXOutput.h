// IMAXOutput for a host object: each line leaves one of the object's outlets
// as a message whose selector names the level, warnings and errors also go
// to the host console, and while switched on every line is appended to the
// log file in the user's home directory. Also sends integers, texts and atom
// lists to the object's outlets (output_mess).
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "IMAXOutput.h"
#include "max_host.h"

class AtomList;

class MAXOutput : public virtual IMAXOutput {
public:
    // outlets: the owning object's outlets by number (not owned); banner:
    // the first line of the log file (not owned). The name is not kept.
    MAXOutput(void** outlets, const char* name, int info_outlet, int trace_outlet, const char* banner);

    void info(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void warn(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void err(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void debug(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void trace(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    bool is_debug() override;
    bool is_trace() override;
    virtual ~MAXOutput();

    void set_log_to_file(bool on, bool restart);
    void set_debug(bool on);
    void set_trace(bool on);

    void output_mess(int outlet, int value);
    void output_mess(int outlet, symbol* selector, int value);
    // A null text sends the selector alone.
    void output_mess(int outlet, symbol* selector, const char* text);
    void output_mess(int outlet, symbol* selector, const AtomList& list, int unused);
    // with_selector: the list's own selector and atoms; otherwise a plain list.
    void output_mess(int outlet, const AtomList& list, bool with_selector);
    // one_by_one: each byte as its own integer; otherwise one list of longs.
    void output_mess(int outlet, const std::vector<unsigned char>& bytes, bool one_by_one);

    // The log file: $HOME/log.txt (Windows: %HOMEDRIVE%/%HOMEPATH%/log.txt);
    // empty when the variables are not set.
    static std::string log_path();

private:
    void write_line(int outlet, symbol* selector, const char* fmt, va_list args, const char* console_prefix);
    void write_log_file(const char* line);
    void* outlet_at(int outlet) const;
    // False, with an error line, for a list too long for an outlet.
    bool fits_outlet(const AtomList& list);

    void** outlets;
    int info_outlet;
    int trace_outlet;
    const char* banner;
    symbol* sym_info;
    symbol* sym_debug;
    symbol* sym_trace;
    symbol* sym_warn;
    symbol* sym_error;
    bool log_to_file = false;
    bool header_written = false;
    bool restart = false;
    bool debug_on = false;
    bool trace_on = false;
};
