#include "Zem_Host.h"

#include <cstdio>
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
    if (!from_stdin) {
        file.open(options.script);
        if (!file) {
            std::fprintf(stderr, "zem-host: cannot read the script %s\n", options.script.c_str());
            return USAGE;
        }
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
    if (!options.sim_dir.empty()) {
        const uint64_t frames = sim.finish();
        std::fprintf(stderr, "zem-host: %llu frames written to %s\n", static_cast<unsigned long long>(frames),
                     options.sim_dir.c_str());
    }
    if (failed == 0) return OK;
    std::fprintf(stderr, "zem-host: %d script line%s failed\n", failed, failed == 1 ? "" : "s");
    return SCRIPT_FAILED;
}

std::string Zem_Host::folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}
