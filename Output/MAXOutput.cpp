#include "MAXOutput.h"

#include <cstdio>
#include <cstdlib>

#include "AtomList.h"
#include "MAXEnv.h"

namespace {

// Every line, and every console line with its prefix, is cut to what fits
// a 256-byte buffer, at the last whole UTF-8 character.
constexpr size_t line_buffer = 256;
constexpr const char* log_file_name = "/log.txt";
// Outlets take their atom count as a short.
constexpr long max_outlet_atoms = 32767;

// The length of the longest start of the text, at most `len` bytes, that
// ends on a UTF-8 character boundary: a cut never keeps half a character.
size_t character_boundary(const char* text, size_t len) {
    size_t start = len;
    // Back over the continuation bytes (10xxxxxx) to the character's first byte.
    while (start > 0 && len - start < 4 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    if (start == 0) return len;
    const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return len - (start - 1) < need ? start - 1 : len;
}

// vsnprintf's result: what it cut is cut again at a character boundary.
void end_on_character(char* buffer, size_t size, int wanted) {
    if (wanted < 0 || size_t(wanted) < size) return;
    buffer[character_boundary(buffer, size - 1)] = '\0';
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

MAXOutput::MAXOutput(void** outlets, const char* name, int info_outlet, int trace_outlet, const char* banner)
    : outlets(outlets),
      info_outlet(info_outlet),
      trace_outlet(trace_outlet),
      banner(banner),
      sym_info(MAXEnv::gensym("info")),
      sym_debug(MAXEnv::gensym("debug")),
      sym_trace(MAXEnv::gensym("trace")),
      sym_warn(MAXEnv::gensym("warn")),
      sym_error(MAXEnv::gensym("error")) {}

MAXOutput::~MAXOutput() {}

void MAXOutput::info(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    write_line(info_outlet, sym_info, fmt, args, nullptr);
    va_end(args);
}

void MAXOutput::warn(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    write_line(info_outlet, sym_warn, fmt, args, "WARN: %s");
    va_end(args);
}

void MAXOutput::err(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    write_line(info_outlet, sym_error, fmt, args, "ERROR: %s");
    va_end(args);
}

void MAXOutput::debug(const char* fmt, ...) {
    if (!debug_on) return;
    va_list args;
    va_start(args, fmt);
    write_line(trace_outlet, sym_debug, fmt, args, nullptr);
    va_end(args);
}

void MAXOutput::trace(const char* fmt, ...) {
    if (!trace_on) return;
    va_list args;
    va_start(args, fmt);
    write_line(trace_outlet, sym_trace, fmt, args, nullptr);
    va_end(args);
}

bool MAXOutput::is_debug() {
    return debug_on;
}

bool MAXOutput::is_trace() {
    return trace_on;
}

void MAXOutput::set_log_to_file(bool on, bool restart_file) {
    log_to_file = on;
    restart = on && restart_file;
}

void MAXOutput::set_debug(bool on) {
    debug_on = on;
}

void MAXOutput::set_trace(bool on) {
    trace_on = on;
}

// The console gets the prefixed line as text, never as a format.
void MAXOutput::write_line(int outlet, symbol* selector, const char* fmt, va_list args, const char* console_prefix) {
    char line[line_buffer] = {};
    if (fmt) end_on_character(line, sizeof line, std::vsnprintf(line, sizeof line, fmt, args));
    if (console_prefix) {
        char console[line_buffer] = {};
        end_on_character(console, sizeof console, std::snprintf(console, sizeof console, console_prefix, line));
        object_error(nullptr, "%s", console);
    }
    if (log_to_file) write_log_file(line);
    atom a;
    atom_setsym(&a, MAXEnv::gensym(line));
    outlet_anything(outlet_at(outlet), selector, 1, &a);
}

std::string MAXOutput::log_path() {
#ifdef _WIN32
    std::string drive = env("HOMEDRIVE"), path = env("HOMEPATH");
    if (drive.empty() || path.empty()) return std::string();
    return drive + "/" + path + log_file_name;
#else
    std::string home = env("HOME");
    if (home.empty()) return std::string();
    return home + log_file_name;
#endif
}

// A file that cannot be opened is skipped for this line; the next line
// tries again. Each line opens and closes the file.
void MAXOutput::write_log_file(const char* line) {
    std::string path = log_path();
    if (path.empty()) return;
#ifdef _WIN32
    const char* mode = restart ? "w" : "a";
#else
    const char* mode = "a";
#endif
    FILE* f = std::fopen(path.c_str(), mode);
    if (!f) return;
    if (!header_written) {
        std::string note = "Logging to: " + path + "\n";
        object_post(nullptr, "%s", note.c_str());
        std::fprintf(f, "%s\n", banner ? banner : "");
        header_written = true;
    }
    restart = false;
    std::fprintf(f, "%s\n", line);
    std::fclose(f);
}

void* MAXOutput::outlet_at(int outlet) const {
    return outlets && outlet >= 0 ? outlets[outlet] : nullptr;
}

void MAXOutput::output_mess(int outlet, int value) {
    outlet_int(outlet_at(outlet), value);
}

void MAXOutput::output_mess(int outlet, symbol* selector, int value) {
    atom a;
    atom_setlong(&a, value);
    outlet_anything(outlet_at(outlet), selector, 1, &a);
}

void MAXOutput::output_mess(int outlet, symbol* selector, const char* text) {
    if (!text) {
        outlet_anything(outlet_at(outlet), selector, 0, nullptr);
        return;
    }
    atom a;
    atom_setsym(&a, MAXEnv::gensym(text));
    outlet_anything(outlet_at(outlet), selector, 1, &a);
}

bool MAXOutput::fits_outlet(const AtomList& list) {
    if (list.size() <= max_outlet_atoms) return true;
    err("output: a list of %ld atoms is longer than an outlet takes (%ld)", list.size(), max_outlet_atoms);
    return false;
}

void MAXOutput::output_mess(int outlet, symbol* selector, const AtomList& list, int) {
    if (!fits_outlet(list)) return;
    outlet_anything(outlet_at(outlet), selector, static_cast<short>(list.size()), list.argv());
}

// A list without a selector of its own goes out as a plain list either way.
void MAXOutput::output_mess(int outlet, const AtomList& list, bool with_selector) {
    if (with_selector && list.selector) output_mess(outlet, list.selector, list, 0);
    else if (fits_outlet(list)) outlet_list(outlet_at(outlet), nullptr, static_cast<short>(list.size()), list.argv());
}

void MAXOutput::output_mess(int outlet, const std::vector<unsigned char>& bytes, bool one_by_one) {
    if (one_by_one) {
        for (unsigned char b : bytes) output_mess(outlet, b);
        return;
    }
    output_mess(outlet, AtomList(bytes), false);
}
