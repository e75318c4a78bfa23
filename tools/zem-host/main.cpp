// zem-host: the command-line host. See docs/zem-host.md.
#include <cstdio>
#include <string>

#include "Command_Line.h"
#include "Sim_Controller.h"
#include "Zem_Host.h"

int main(int argc, char** argv) {
    Command_Line options;
    std::string error;
    if (!options.parse(argc, argv, &error)) {
        std::fprintf(stderr, "zem-host: %s\n%s", error.c_str(), Command_Line::USAGE);
        return Zem_Host::USAGE;
    }
    if (options.help) {
        std::fputs(Command_Line::USAGE, stdout);
        return Zem_Host::OK;
    }
    // The simulated bus needs umockdev in the process from its start: this
    // runs the program again with it when it is missing.
    if (!options.sim_dir.empty() && !Sim_Controller::ensure_preloaded(argv)) {
        std::fprintf(stderr, "zem-host: cannot load %s\n", Sim_Controller::PRELOAD_LIBRARY);
        return Zem_Host::CANNOT_START;
    }
    return Zem_Host(options).run();
}
