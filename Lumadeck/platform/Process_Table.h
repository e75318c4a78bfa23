// The running processes as /proc shows them: finding them by program name
// and ending one.
//
// A program's name is the last part of its executable's path. The kernel
// keeps only the first 15 bytes of it as the command name (/proc/PID/comm),
// so a cheap comparison of those comes first, and the whole name is then
// taken from the executable's link (/proc/PID/exe), or, where that cannot be
// read (another user's process), from the first word of its command line.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class Process_Table {
public:
    // How long a process has to end after SIGTERM before it gets SIGKILL,
    // and how long it then has; the end is checked every POLL_MS.
    static constexpr int TERM_GRACE_MS = 1000;
    static constexpr int KILL_GRACE_MS = 1000;
    static constexpr int POLL_MS = 10;

    // The processes whose program is named exactly `name`, in /proc's order;
    // never the calling process.
    static std::vector<pid_t> find(const std::string& name);

    // Asks the process to end (SIGTERM), and forces it (SIGKILL) when it is
    // still there after the grace time. True when it has ended: gone, or a
    // zombie waiting for its parent. Otherwise false with *error set to the
    // errno of the failure (ETIMEDOUT when it outlived both signals).
    static bool end(pid_t pid, int* error);

    static bool has_ended(pid_t pid);
    static std::string program_name(pid_t pid);
    // The name the command line's first word gives: all that a caller may
    // read of another user's process. Empty until the program's exec has
    // set its arguments up, which comes after its executable link changes.
    static std::string command_line_name(pid_t pid);

private:
    static bool wait_for_end(pid_t pid, int limit_ms);
};
