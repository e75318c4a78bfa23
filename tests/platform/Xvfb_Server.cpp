/*
 * Spawns Xvfb with -displayfd aimed at the write end of a pipe, reads back the display number the
 * server writes there, and sets DISPLAY to it. freeze and kill_now act on the process by signal.
 * The destructor stops and reaps the server and then restores DISPLAY.
 */
#include "Xvfb_Server.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <csignal>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace {

constexpr int START_TIMEOUT_MS = 20000;

}  // namespace

Xvfb_Server::Xvfb_Server(int width, int height, int depth, const std::vector<std::string>& extra) {
    if (const char* old = std::getenv("DISPLAY")) {
        had_display = true;
        old_display = old;
    }
    int fds[2];
    // If the pipe fails, pid stays -1 and name stays empty, so is_running is false.
    if (pipe(fds) != 0) return;
    // The child inherits this descriptor, and Xvfb is told its number to write the display on.
    std::string fd_text = std::to_string(fds[1]);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd_text, "-screen", "0", screen, "-br", "-noreset", "-nolisten", "tcp"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // The server's standard error goes to /dev/null.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's write end lets read see end-of-file if the server exits before writing,
    // which ends the loop.
    close(fds[1]);
    if (pid > 0 && read_display_number(fds[0])) setenv("DISPLAY", name.c_str(), 1);
    close(fds[0]);
}

Xvfb_Server::~Xvfb_Server() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        kill(pid, SIGCONT);  // a frozen server acts on the SIGTERM only when it runs again
        waitpid(pid, nullptr, 0);
    }
    if (had_display) setenv("DISPLAY", old_display.c_str(), 1);
    else unsetenv("DISPLAY");
}

void Xvfb_Server::freeze() {
    if (pid > 0) kill(pid, SIGSTOP);
}

// pid becomes -1, so the destructor sends no further signals; DISPLAY is left untouched until
// then.
void Xvfb_Server::kill_now() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// Xvfb writes the number once it accepts connections, then a newline.
bool Xvfb_Server::read_display_number(int fd) {
    // Reads one byte at a time, and each poll waits up to START_TIMEOUT_MS. "12\n" gives ":12"; a
    // timeout, end-of-file or a bare newline gives false.
    std::string digits;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, START_TIMEOUT_MS) > 0) {
        char c;
        if (read(fd, &c, 1) != 1) break;
        if (c == '\n') {
            name = ":" + digits;
            return !digits.empty();
        }
        digits += c;
    }
    return false;
}
