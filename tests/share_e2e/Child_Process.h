// A program started by a test, with the test's environment plus some
// variables of its own, its standard input on a pipe the test writes to and
// its standard output and error in a file. Ended (SIGKILL) and reaped when
// the object goes, unless it has been waited for.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

class Child_Process {
public:
    // env: variables to set or replace in the child's copy of the environment.
    Child_Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                  const std::string& output_file);
    ~Child_Process();
    Child_Process(const Child_Process&) = delete;
    Child_Process& operator=(const Child_Process&) = delete;

    bool started() const { return pid > 0; }
    // One line on the child's standard input; false when it cannot be written.
    bool write_line(const std::string& line);
    // Closes the child's standard input (end of its script).
    void close_input();
    bool signal(int sig);
    // Waits for the child to end: its exit status, 128 + signal when a
    // signal ended it, or -1 when it has not ended within the timeout.
    int wait(std::chrono::milliseconds timeout);
    // What it has printed so far.
    std::string output() const;

private:
    pid_t pid = -1;
    int input = -1;
    bool reaped = false;
    int status = -1;
    std::string output_path;
};
