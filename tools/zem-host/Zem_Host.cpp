#include "Zem_Host.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "Host_Printer.h"
#include "Script_Reader.h"
#include "Script_Runner.h"
#include "Sim_Attachment.h"
#include "host_driver.h"

Zem_Host::Zem_Host(const Command_Line& options) : options(options) {}

int Zem_Host::run() {
    const bool from_stdin = options.script == "-";
    std::ifstream file;
    std::string why;
    if (!from_stdin && !open_script(options.script, &file, &why)) {
        std::fprintf(stderr, "zem-host: cannot read the script %s: %s\n", options.script.c_str(), why.c_str());
        return USAGE;
    }
    // The controller is on the bus before the plug-in's libusb first looks.
    Sim_Attachment sim;
    std::string error;
    if (!options.sim_dir.empty() && !sim.start(options.sim_dir, options.raw, &error)) {
        std::fprintf(stderr, "zem-host: %s\n", error.c_str());
        return CANNOT_START;
    }
    Host_Printer printer(stdout);
    if (options.has_maxversion) host_set_maxversion(options.maxversion);
    host_set_virtual_time(options.virtual_time ? 1 : 0);
    const std::string plugin = options.plugin_path();
    if (!host_load_plugin(plugin.c_str())) {
        std::fprintf(stderr, "zem-host: cannot load the plug-in %s\n", plugin.c_str());
        return CANNOT_START;
    }
    int failed;
    {
        Script_Runner runner(printer, options.virtual_time, from_stdin ? std::string() : folder_of(options.script));
        Script_Reader reader(from_stdin ? std::cin : file);
        failed = runner.run_all(reader);
        runner.finish();
    }
    const int errors = printer.error_count();
    if (!options.sim_dir.empty()) {
        const uint64_t frames = sim.finish();
        std::fprintf(stderr, "zem-host: %llu frames written to %s\n", static_cast<unsigned long long>(frames),
                     options.sim_dir.c_str());
    }
    if (failed || errors)
        std::fprintf(stderr, "zem-host: %d line%s failed, %d object error%s\n", failed, failed == 1 ? "" : "s",
                     errors, errors == 1 ? "" : "s");
    return failed ? SCRIPT_FAILED : OK;
}

// A folder opens like a file and fails only at the first read, so one
// character is read ahead: a script that cannot be read is refused before
// the plug-in is loaded, not run as an empty one.
bool Zem_Host::open_script(const std::string& path, std::ifstream* file, std::string* why) {
    errno = 0;
    file->open(path);
    if (*file) file->peek();
    if (!file->bad() && !file->fail()) return true;  // an empty script too
    *why = std::strerror(errno ? errno : EIO);
    return false;
}

std::string Zem_Host::folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}
