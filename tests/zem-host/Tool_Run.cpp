/*
 * Runs the zem-host program as a child process in a private temporary folder: standard input comes
 * from a file written there, standard output and error go to files there, and once the child ends
 * they are read back into out and err along with its exit code. run_script writes the script into
 * the same folder and puts the test plug-in option first.
 */
#include "Tool_Run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

Tool_Run::Tool_Run() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/zem-host-test-XXXXXX";
    // mkdtemp fills in the XXXXXX in place; when it fails, folder stays empty and the destructor
    // removes nothing.
    folder = mkdtemp(&pattern[0]) ? pattern : std::string();
}

Tool_Run::~Tool_Run() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

int Tool_Run::run_script(const std::string& script, const std::vector<std::string>& options) {
    const std::string path = folder + "/script.txt";
    write_file(path, script);
    std::vector<std::string> args = {"--plugin", TEST_PLUGIN_PATH};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(path);
    return run(args);
}

int Tool_Run::run(const std::vector<std::string>& args, const std::string& stdin_text) {
    const std::string in_path = folder + "/stdin", out_path = folder + "/stdout", err_path = folder + "/stderr";
    write_file(in_path, stdin_text);
    std::vector<char*> argv = {const_cast<char*>(ZEM_HOST_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // argv[0] is the program path, and the array ends with the null entry execv needs.
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(in_path.c_str(), O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // In the child, a file that cannot be opened ends it with 126 and a failed exec with 127;
        // _exit leaves the parent's copied stdio buffers unflushed.
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(ZEM_HOST_PATH, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal reports 128 plus the signal number, as shells do: signal 11 gives
    // 139.
    exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    out = slurp(out_path);
    err = slurp(err_path);
    return exit_code;
}

std::vector<std::string> Tool_Run::lines() const {
    std::vector<std::string> result;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) result.push_back(line);
    return result;
}

std::vector<std::string> Tool_Run::png_files(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ignored))
        if (entry.path().extension() == ".png") names.push_back(entry.path().string());
    // Sorted, so the frames come in the order of their file names; a missing folder gives an empty
    // list.
    std::sort(names.begin(), names.end());
    return names;
}
