// One run of zem-host on the demo patch with the simulated controller, in a
// fresh folder that is removed afterwards; what it printed, how it ended,
// and the frames it wrote, in order.
#pragma once

#include <string>
#include <vector>

#include "Png_Image.h"
#include "Tool_Run.h"

class Demo_Run {
public:
    Demo_Run();

    // zem-host --plugin QOR_ZEM [options] --sim DIR/frames DEMO_SCRIPT; its exit code.
    int run(const std::vector<std::string>& options);
    // The frames written, in the order the controller received them.
    std::vector<Png_Image> frames() const;
    bool has_line(const std::string& line) const;

    std::string out;  // standard output
    std::string err;  // standard error
    int exit_code = -1;
    std::string frames_dir;

private:
    Tool_Run tool;
};
