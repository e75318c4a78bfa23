/*
 * Finds and ends Linux processes by reading /proc. find walks the numeric /proc entries and skips
 * the calling process. It keeps the entries whose comm matches the name cut to 15 bytes, then
 * confirms the full name from the base name of the exe link, or from the first command-line
 * argument when that link cannot be read. end sends SIGTERM, polls the state in stat, and moves on
 * to SIGKILL when the process outlives the grace period.
 */
#include "platform/Process_Table.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

namespace {

constexpr const char* PROC = "/proc";
constexpr size_t COMM_BYTES = 15;  // TASK_COMM_LEN less its terminating zero
constexpr const char* DELETED_SUFFIX = " (deleted)";

std::string proc_path(pid_t pid, const char* entry) {
    return std::string(PROC) + "/" + std::to_string(pid) + "/" + entry;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string base_name(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string command_name(pid_t pid) {
    std::string comm = read_file(proc_path(pid, "comm"));
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    return comm;
}

std::string executable_name(pid_t pid) {
    char target[4096];
    // readlink writes no terminating zero, and it fails without permission to read the link, which
    // yields an empty name.
    ssize_t n = readlink(proc_path(pid, "exe").c_str(), target, sizeof target - 1);
    if (n <= 0) return std::string();
    std::string path(target, size_t(n));
    // The link gains this suffix once the executable file is deleted, so it is stripped before
    // taking the base name.
    const std::string deleted = DELETED_SUFFIX;
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
        path.resize(path.size() - deleted.size());
    }
    return base_name(path);
}

// A process id from a /proc entry name, or 0 when the entry is no process.
pid_t pid_of(const char* entry) {
    char* end = nullptr;
    long value = std::strtol(entry, &end, 10);
    // Only a whole positive decimal counts, so an entry such as self gives 0.
    return end != entry && *end == '\0' && value > 0 ? pid_t(value) : 0;
}

}  // namespace

std::vector<pid_t> Process_Table::find(const std::string& name) {
    std::vector<pid_t> found;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(PROC), &closedir);
    if (!dir) return found;
    // The kernel keeps at most 15 bytes of comm, so the name is cut the same way for the first,
    // cheap filter.
    const std::string comm_of_name = name.substr(0, COMM_BYTES);
    const pid_t self = getpid();
    while (dirent* entry = readdir(dir.get())) {
        pid_t pid = pid_of(entry->d_name);
        if (pid == 0 || pid == self || command_name(pid) != comm_of_name) continue;
        if (program_name(pid) == name) found.push_back(pid);
    }
    return found;
}

std::string Process_Table::program_name(pid_t pid) {
    std::string name = executable_name(pid);
    return name.empty() ? command_line_name(pid) : name;
}

std::string Process_Table::command_line_name(pid_t pid) {
    std::string cmdline = read_file(proc_path(pid, "cmdline"));
    // Arguments are separated by zero bytes, and the first one is the program path.
    return base_name(cmdline.substr(0, cmdline.find('\0')));
}

bool Process_Table::has_ended(pid_t pid) {
    std::string stat = read_file(proc_path(pid, "stat"));
    if (stat.empty()) return true;
    // The state follows the command name, which is in parentheses and may hold any byte.
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return true;
    char state = stat[close + 2];
    // A zombie (Z) or dead (X) process counts as ended, as does one whose stat cannot be read.
    return state == 'Z' || state == 'X';
}

bool Process_Table::end(pid_t pid, int* error) {
    *error = 0;
    if (kill(pid, SIGTERM) != 0) {
        *error = errno;
        return false;
    }
    if (wait_for_end(pid, TERM_GRACE_MS)) return true;
    // ESRCH means the process ended between the check and the kill, so waiting still goes ahead.
    if (kill(pid, SIGKILL) != 0 && errno != ESRCH) {
        *error = errno;
        return false;
    }
    if (wait_for_end(pid, KILL_GRACE_MS)) return true;
    *error = ETIMEDOUT;
    return false;
}

bool Process_Table::wait_for_end(pid_t pid, int limit_ms) {
    // waited counts sleeps rather than clock time, and the state is checked once more after the
    // limit is reached.
    for (int waited = 0;; waited += POLL_MS) {
        if (has_ended(pid)) return true;
        if (waited >= limit_ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    }
}
