// Push2DisplayProcess: sends a moving test picture to the controller's
// display until stopped (SIGTERM, SIGINT) or for a given number of frames.
//
//   Push2DisplayProcess [--sync] [--frames N]
//
// --sync sends with libusb_bulk_transfer instead of queued asynchronous
// transfers. Exit status: 0 after a clean stop, 1 when the controller could
// not be opened or a transfer failed, 2 for bad arguments.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Display_Process.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void request_stop(int) { g_stop = 1; }

struct Options {
    bool synchronous = false;
    uint64_t frames = 0;
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--sync") == 0) {
            options.synchronous = true;
        } else if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const char* text = argv[++i];
            errno = 0;
            const unsigned long long frames = strtoull(text, &end, 10);
            if (*text == '-' || *text == '\0' || *end != '\0' || errno == ERANGE) {
                fprintf(stderr, "Push2DisplayProcess: --frames: not a frame count: %s\n", text);
                return false;
            }
            options.frames = frames;
        } else {
            fprintf(stderr, "Push2DisplayProcess: unknown argument: %s\nusage: Push2DisplayProcess [--sync] [--frames N]\n",
                    argv[i]);
            return false;
        }
    }
    return true;
}

void handle_signals() {
    struct sigaction action {};
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) return 2;
    handle_signals();
    Display_Process process(options.synchronous);
    const bool ok = process.open() && process.run(options.frames, g_stop);
    printf("Push2DisplayProcess: %llu frames sent (%s)\n", static_cast<unsigned long long>(process.frames_sent()),
           options.synchronous ? "sync" : "async");
    return ok ? 0 : 1;
}
