#include "Named_Process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/Process_Table.h"

extern char** environ;

namespace {

constexpr const char* SLEEP = "/bin/sleep";
constexpr const char* SLEEP_SECONDS = "60";
constexpr int START_TIMEOUT_MS = 5000;

bool copy_file(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return in && out && chmod(to.c_str(), 0755) == 0;
}

}  // namespace

Named_Process::Named_Process(const std::string& name, bool ignore_term) {
    char folder_template[] = "/tmp/zem_process_XXXXXX";
    if (!mkdtemp(folder_template)) return;
    folder = folder_template;
    program = folder + "/" + name;
    if (!copy_file(SLEEP, program)) return;

    std::vector<std::string> args = {program, SLEEP_SECONDS};
    if (ignore_term) args = {"/bin/sh", "-c", "trap '' TERM; exec \"$0\" " + std::string(SLEEP_SECONDS), program};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
    if (pid > 0 && !wait_until_listed(name)) {
        kill(pid, SIGKILL);
        reap_signal();
        pid = -1;
    }
}

Named_Process::~Named_Process() {
    if (pid > 0 && !reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (!program.empty()) unlink(program.c_str());
    if (!folder.empty()) rmdir(folder.c_str());
}

bool Named_Process::is_running() const { return pid > 0 && !reaped && !Process_Table::has_ended(pid); }

int Named_Process::reap_signal() {
    if (pid <= 0 || reaped) return 0;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return 0;
    reaped = true;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// A shell started in between becomes the program only once it has run exec,
// and exec changes the executable's link before it sets the command line up.
// The child counts as started once every source the process table reads
// names it: the command name and executable link for a caller that may read
// them, the command line for another user.
bool Named_Process::wait_until_listed(const std::string& name) {
    for (int waited = 0; waited < START_TIMEOUT_MS; waited += 10) {
        const std::vector<pid_t> listed = Process_Table::find(name);
        if (std::find(listed.begin(), listed.end(), pid) != listed.end() &&
            Process_Table::command_line_name(pid) == name)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
