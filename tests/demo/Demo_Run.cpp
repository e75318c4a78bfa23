#include "Demo_Run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

}  // namespace

Demo_Run::Demo_Run() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/zem-demo-test-XXXXXX";
    folder = mkdtemp(&pattern[0]) ? pattern : std::string();
    frames_dir = folder + "/frames";
}

Demo_Run::~Demo_Run() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

int Demo_Run::run(const std::vector<std::string>& options) {
    std::vector<std::string> args = {ZEM_HOST_PATH, "--plugin", QOR_ZEM_PATH};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"--sim", frames_dir, DEMO_SCRIPT});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const std::string out_path = folder + "/stdout", err_path = folder + "/stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || o < 0 || e < 0) _exit(126);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        execv(ZEM_HOST_PATH, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    out = slurp(out_path);
    err = slurp(err_path);
    return exit_code;
}

std::vector<Png_Image> Demo_Run::frames() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(frames_dir, ignored))
        if (entry.path().extension() == ".png") names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    std::vector<Png_Image> pictures(names.size());
    std::string error;
    for (size_t i = 0; i < names.size(); ++i) pictures[i].read(names[i], &error);
    return pictures;
}

bool Demo_Run::has_line(const std::string& line) const {
    std::istringstream in(out);
    std::string each;
    while (std::getline(in, each))
        if (each == line) return true;
    return false;
}
