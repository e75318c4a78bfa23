/*
 * Turns zem-host's arguments into fields of Command_Line. Options are matched one by one, and a
 * value option takes the next argument. The lone non-option argument is the script, and checks
 * that involve more than one option run after the loop. plugin_path falls back to a plug-in beside
 * the binary, found through the link to the running executable.
 */
#include "Command_Line.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned long MAX_VERSION_LIMIT = 0xFFFF;  // the host version is 16 bits

std::string binary_folder() {
    char path[PATH_MAX];
    // readlink does not add a terminating NUL, so one byte is kept free for it. The /proc path
    // works on Linux only, and on failure the current folder is used.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash) return ".";
    *slash = '\0';
    return path;
}

}  // namespace

bool Command_Line::parse(int argc, char** argv, std::string* error) {
    bool have_script = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Checked before the value is read, so an option at the end of the line is a usage error
        // rather than a read past argv.
        const bool has_value = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--virtual") {
            virtual_time = true;
        } else if (arg == "--raw") {
            raw = true;
        } else if (arg == "--plugin" || arg == "--sim" || arg == "--maxversion") {
            if (!has_value) return *error = arg + " needs a value", false;
            const std::string value = argv[++i];
            if (arg == "--plugin") plugin = value;
            else if (arg == "--sim") sim_dir = value;
            else if (!parse_maxversion(value, error)) return false;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return *error = "unknown option " + arg, false;
        } else if (have_script) {
            return *error = "more than one script: " + script + " and " + arg, false;
        } else {
            script = arg;
            have_script = true;
        }
    }
    // This runs after the loop, so "--raw" may come before or after "--sim".
    if (raw && sim_dir.empty()) return *error = "--raw needs --sim DIR", false;
    return true;
}

bool Command_Line::parse_maxversion(const std::string& text, std::string* error) {
    const char* digits = text.c_str();
    // The "0x" prefix is stripped only when something follows it, so a bare "0x" fails the hex
    // test.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) digits += 2;
    const bool all_hex = *digits && std::strspn(digits, "0123456789abcdefABCDEF") == std::strlen(digits);
    // For example "800" reads as 0x800, which is 2048.
    const unsigned long value = all_hex ? std::strtoul(digits, nullptr, 16) : 0;
    if (!all_hex || value > MAX_VERSION_LIMIT)
        return *error = "--maxversion takes a hexadecimal number up to FFFF, not \"" + text + "\"", false;
    // Values above 0x7FFF wrap into negative shorts; for example FFFF is stored as -1, with the
    // same 16 bits.
    maxversion = static_cast<short>(static_cast<unsigned short>(value));
    has_maxversion = true;
    return true;
}

std::string Command_Line::plugin_path() const {
    if (!plugin.empty()) return plugin;
    return binary_folder() + "/" + DEFAULT_PLUGIN_FROM_BINARY;
}
