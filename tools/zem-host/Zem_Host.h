// One run of the tool: attaches the simulated controller when asked, loads
// the plug-in as the host application does, runs the script with its output
// printed, and closes the patch at the end.
//
// Exit codes: 0 every line ran; 1 the plug-in or the simulated controller
// could not be set up; 2 usage error (bad option, unreadable script);
// 3 the script ran but at least one line failed.
#pragma once

#include <fstream>
#include <string>

#include "Command_Line.h"

class Zem_Host {
public:
    enum Exit_Code { OK = 0, CANNOT_START = 1, USAGE = 2, SCRIPT_FAILED = 3 };

    explicit Zem_Host(const Command_Line& options);
    int run();

private:
    // False, with the system's reason, when the script cannot be read.
    static bool open_script(const std::string& path, std::ifstream* file, std::string* why);
    static std::string folder_of(const std::string& path);

    const Command_Line& options;
};
