// The command line of zem-host:
//
//   zem-host [--plugin PATH] [--virtual] [--sim DIR [--raw]] [--maxversion HEX] [SCRIPT | -]
//
// No SCRIPT, or "-", reads the script from standard input.
#pragma once

#include <string>

class Command_Line {
public:
    static constexpr const char* USAGE =
        "usage: zem-host [--plugin PATH] [--virtual] [--sim DIR [--raw]] [--maxversion HEX] [SCRIPT | -]\n"
        "  --plugin PATH     the plug-in to load (default: qor_zem.so at the top of the build tree)\n"
        "  --virtual         virtual time: wait moves the clock at once\n"
        "  --sim DIR         attach the simulated controller; its frames go to DIR as PNG files\n"
        "  --raw             with --sim, also write each frame's bytes as received (.raw)\n"
        "  --maxversion HEX  the host version the plug-in sees (default 800)\n"
        "  SCRIPT            the patch script; none or - reads standard input\n";
    // Where the plug-in is by default, from the folder of the zem-host
    // binary: the build tree's top, two folders up from tools/zem-host/.
    static constexpr const char* DEFAULT_PLUGIN_FROM_BINARY = "../../qor_zem.so";

    // False, with the reason in error, on a usage error.
    bool parse(int argc, char** argv, std::string* error);

    bool help = false;
    std::string plugin;       // empty: the default
    bool virtual_time = false;
    std::string sim_dir;      // empty: no simulated controller
    bool raw = false;
    bool has_maxversion = false;
    short maxversion = 0;
    std::string script = "-";

    // The plug-in path to load: the given one or the default.
    std::string plugin_path() const;

private:
    bool parse_maxversion(const std::string& text, std::string* error);
};
