/*
 * Starts a program with posix_spawn and lets the test drive it: standard input is the read end of
 * a pipe whose write end the object keeps, standard output and error both go to one truncated
 * file, and the environment is this process's with the given variables replaced or added. A test
 * writes lines, closes input, sends signals, waits with a timeout and reads the file back at any
 * time. wait stores the status once the child is reaped. The destructor kills and reaps any child
 * that has not been reaped yet.
 */
#include "Child_Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

// Entries whose name is among the changes are dropped, and every change is appended afterwards, so
// each changed variable appears exactly once. For example, with changes {LD_PRELOAD: x}, an
// inherited LD_PRELOAD=y is skipped and LD_PRELOAD=x is added at the end. An entry without '='
// counts its whole text as its name.
std::vector<std::string> child_environment(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!changes.count(name)) env.push_back(entry);
    }
    for (const auto& change : changes) env.push_back(change.first + "=" + change.second);
    return env;
}

// The pointers point into the strings' own buffers and end with nullptr, so `texts` must outlive
// the result and stay unchanged while it is used.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

Child_Process::Child_Process(const std::vector<std::string>& argv_in, const std::map<std::string, std::string>& env_in,
                             const std::string& output_file)
    : output_path(output_file) {
    int in[2];
    // Close-on-exec, so that a later child does not hold this one's input open.
    if (pipe2(in, O_CLOEXEC) != 0) return;
    // If the file cannot be opened, no dup2 is added for 1 and 2, and the child writes to this
    // process's standard output and error instead.
    const int out = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    if (out >= 0) {
        posix_spawn_file_actions_adddup2(&actions, out, 1);
        posix_spawn_file_actions_adddup2(&actions, out, 2);
    }
    std::vector<std::string> args = argv_in;
    std::vector<std::string> env = child_environment(env_in);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);
    // On failure pid is set to -1, so started() reports it. args[0] is used as the program path,
    // so argv_in must not be empty.
    if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Only the child keeps the read end open, so once close_input closes the write end, the
    // child's reads see end of file.
    close(in[0]);
    if (out >= 0) close(out);
    input = in[1];
}

Child_Process::~Child_Process() {
    close_input();
    // The pid of a reaped child may already belong to another process, so only an unreaped child
    // is killed.
    if (pid > 0 && !reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

bool Child_Process::write_line(const std::string& line) {
    if (input < 0) return false;
    const std::string text = line + "\n";
    // A child that has gone must not end the test with SIGPIPE.
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    // SIGPIPE is ignored only for this one write; a closed pipe then makes write fail with EPIPE,
    // which returns false.
    sigaction(SIGPIPE, &ignore, &old);
    const bool written = ::write(input, text.data(), text.size()) == ssize_t(text.size());
    sigaction(SIGPIPE, &old, nullptr);
    return written;
}

void Child_Process::close_input() {
    if (input >= 0) close(input);
    input = -1;
}

bool Child_Process::signal(int sig) {
    return pid > 0 && !reaped && kill(pid, sig) == 0;
}

int Child_Process::wait(std::chrono::milliseconds timeout) {
    if (pid <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!reaped) {
        int raw = 0;
        const pid_t done = waitpid(pid, &raw, WNOHANG);
        if (done == pid) {
            reaped = true;
            // A child ended by SIGKILL (9) gives 137.
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
            break;
        }
        // Polls every 10 ms without blocking. Once the child has been reaped, later calls return
        // the stored status at once.
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

std::string Child_Process::output() const {
    std::ifstream file(output_path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}
