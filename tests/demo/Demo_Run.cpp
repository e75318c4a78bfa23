/*
 * Runs zem-host on the demo script with the plug-in and the simulated controller, keeps what it
 * printed and its exit code, and reads back the PNG frames it wrote into the run's frames folder.
 */
#include "Demo_Run.h"

#include <algorithm>
#include <filesystem>

Demo_Run::Demo_Run() {
    frames_dir = tool.dir() + "/frames";
}

int Demo_Run::run(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"--plugin", QOR_ZEM_PATH};
    args.insert(args.end(), options.begin(), options.end());
    // The caller's options go after the plug-in and before --sim, so the frames folder and the
    // script always come last.
    args.insert(args.end(), {"--sim", frames_dir, DEMO_SCRIPT});
    exit_code = tool.run(args);
    out = tool.out;
    err = tool.err;
    return exit_code;
}

std::vector<Png_Image> Demo_Run::frames() const {
    const std::vector<std::string> names = Tool_Run::png_files(frames_dir);
    std::vector<Png_Image> pictures(names.size());
    std::string error;
    for (size_t i = 0; i < names.size(); ++i) pictures[i].read(names[i], &error);
    return pictures;
}

bool Demo_Run::has_line(const std::string& line) const {
    // Only a whole printed line matches, not a part of one.
    const std::vector<std::string> lines = tool.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
