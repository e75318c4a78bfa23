// A child process running under a chosen program name: a copy of
// /bin/sleep by that name in a folder of its own, asleep for a minute.
// The copy and its folder are removed, and a child still running is
// killed, when the object goes.
#pragma once

#include <sys/types.h>

#include <string>

class Named_Process {
public:
    // ignore_term: the child starts with SIGTERM ignored, as a process that
    // does not react to being asked to end.
    explicit Named_Process(const std::string& name, bool ignore_term = false);
    ~Named_Process();
    Named_Process(const Named_Process&) = delete;
    Named_Process& operator=(const Named_Process&) = delete;

    bool started() const { return pid > 0; }
    pid_t id() const { return pid; }
    // Still running (not ended, not a zombie).
    bool is_running() const;
    // Reaps the child once it has ended; the signal that ended it, or 0.
    int reap_signal();

private:
    bool wait_until_listed(const std::string& name);

    std::string folder;
    std::string program;
    pid_t pid = -1;
    bool reaped = false;
};
