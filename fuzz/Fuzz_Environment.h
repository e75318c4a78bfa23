// What every fuzz target runs in, set up once per process before its first
// input: a private folder for the files the system writes (the shared
// record, the snapshot and log files, a script's picture), removed at the
// end; the environment variables that point the system there; no X display
// (a capture is black); and the display-sharing library built beside the
// targets (ZEM_FUZZ_SHARING_LIBRARY), which the controller link loads by
// the name in ZEM_CUSTOM_LIBUSB.
//
// The library stays loaded for the whole run. Each instance manager's link
// loads it and lets go of it again, and the fuzzer keeps reading the
// coverage counters of every module it has seen, which must stay mapped.
#pragma once

#include <string>

class Fuzz_Environment {
public:
    // Sets everything up at the first call.
    static const Fuzz_Environment& get();

    const std::string& folder() const { return path; }
    // Resets the record of the loaded library to its initial values, as a
    // display process that starts anew finds it.
    void reset_shared_record() const;

private:
    Fuzz_Environment();
    ~Fuzz_Environment();

    std::string path;
    void* sharing = nullptr;
    int (*init_shared)() = nullptr;
};
