// The host class `qor_zem`: what the plug-in's entry point does when the
// host loads it (the class, its messages and attributes, the matrix classes
// loaded ahead), and the information banner.
#pragma once

#include <array>
#include <string>

#include "max_host.h"

// The information banner, also the first line of the log file: at most 127
// characters, rewritten (with the same text) by every `info` message.
extern char g_banner[128];

class Qor_Zem_Class {
public:
    static constexpr const char* NAME = "qor_zem";
    static constexpr const char* VERSION = "1.4.0";
    static constexpr const char* RELEASE = "Product";

    // The entry point's work: makes and registers the class, loads the
    // matrix classes the objects need, registers the messages and
    // attributes, and posts the banner. Always 0.
    static int main();
    // Rebuilds the banner and posts it to the console, for the object when
    // one is given.
    static void _info(t_object* x);
    // The operating system part of the banner: "Linux 6.1.0 64-bit" (the
    // kernel release's first three numbers, 0 for any that are missing, and
    // the pointer width).
    static std::string os_text();
    // The matrix classes the objects use, in the order they are loaded
    // ahead and named to fileusage: the render, the text class of this host
    // version, the matrix.
    static std::array<const char*, 3> jitter_classes(short version);

private:
    static void preload(short version);
};
