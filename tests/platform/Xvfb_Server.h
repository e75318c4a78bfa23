// An X server of its own for a test: Xvfb on the first free display number
// (it says which through -displayfd, so parallel tests never collide), with
// a black root window, and no reset when its last client leaves (a reset
// takes tens of milliseconds, and connections fail during it). While it
// runs, DISPLAY names it; the value DISPLAY had before is put back when the
// server is stopped.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class Xvfb_Server {
public:
    // extra: more arguments for the server, e.g. {"-extension", "MIT-SHM"}
    // to start it without that extension.
    Xvfb_Server(int width, int height, int depth, const std::vector<std::string>& extra = {});
    ~Xvfb_Server();
    Xvfb_Server(const Xvfb_Server&) = delete;
    Xvfb_Server& operator=(const Xvfb_Server&) = delete;

    bool is_running() const { return pid > 0 && !name.empty(); }
    const std::string& display_name() const { return name; }

    // The server stops answering (SIGSTOP): requests wait for their replies.
    void freeze();
    // The server dies at once, as in a crash (SIGKILL), without closing its
    // connections in order; DISPLAY still names it.
    void kill_now();

private:
    bool read_display_number(int fd);

    pid_t pid = -1;
    std::string name;
    bool had_display = false;
    std::string old_display;
};
