// Runs the zem-host binary in a folder of its own and collects what it
// printed and how it ended.
#pragma once

#include <string>
#include <vector>

class Tool_Run {
public:
    // A fresh folder under the test temporary folder; removed with this.
    Tool_Run();
    ~Tool_Run();
    Tool_Run(const Tool_Run&) = delete;
    Tool_Run& operator=(const Tool_Run&) = delete;

    const std::string& dir() const { return folder; }

    // Writes the script to DIR/script.txt and runs
    // zem-host --plugin TEST_PLUGIN [options] DIR/script.txt.
    int run_script(const std::string& script, const std::vector<std::string>& options = {});
    // Runs zem-host with exactly these arguments; stdin_text is its standard input.
    int run(const std::vector<std::string>& args, const std::string& stdin_text = "");

    std::string out;  // standard output
    std::string err;  // standard error
    int exit_code = -1;

    // The standard output's lines.
    std::vector<std::string> lines() const;

    // The PNG files of a folder (the frames zem-host --sim wrote), in name order.
    static std::vector<std::string> png_files(const std::string& dir);

private:
    std::string folder;
};
