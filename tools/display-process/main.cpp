// Push2DisplayProcess: sends a moving test picture to the controller's
// display until stopped (SIGTERM, SIGINT) or for a given number of frames.
//
//   Push2DisplayProcess [--sync] [--frames N]
//
// --sync sends with libusb_bulk_transfer instead of queued asynchronous
// transfers. Exit status: 0 after a clean stop, 1 when the controller could
// not be opened or a transfer failed, 2 for bad arguments.
//
// Like the DAW's own display process it has no way of its own to wait for
// a controller that an app holds: the sharing library, when preloaded,
// holds its claim back until the app hands the controller over.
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

// A whole number of at least 0; what names it in the error line.
bool parse_count(const char* option, const char* what, const char* text, unsigned long long& value) {
    char* end = nullptr;
    errno = 0;
    value = strtoull(text, &end, 10);
    if (*text == '-' || *text == '\0' || *end != '\0' || errno == ERANGE) {
        fprintf(stderr, "Push2DisplayProcess: %s: not a %s: %s\n", option, what, text);
        return false;
    }
    return true;
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--sync") == 0) {
            options.synchronous = true;
        } else if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            unsigned long long frames = 0;
            if (!parse_count("--frames", "frame count", argv[++i], frames)) return false;
            options.frames = frames;
        } else {
            fprintf(stderr,
                    "Push2DisplayProcess: unknown argument: %s\n"
                    "usage: Push2DisplayProcess [--sync] [--frames N]\n",
                    argv[i]);
            return false;
        }
    }
    return true;
}

void handle_signals() {
    struct sigaction action {};
    action.sa_handler = request_stop;
    // A stop that arrives inside a call to the device must not fail that
    // call: it is restarted, and the send loop sees the stop after it.
    action.sa_flags = SA_RESTART;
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
