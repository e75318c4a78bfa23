// A second process on the simulated bus: opens the controller through the
// link, sends test picture N (the first argument) and closes. Exit status 0
// when everything went through; the link's errors go to stderr.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Recording_Output.h"
#include "Test_Pictures.h"
#include "link/push2_usb.h"

int main(int argc, char** argv) {
    const unsigned seed = argc > 1 ? unsigned(std::atoi(argv[1])) : 0;
    Recording_Output out;
    auto link = std::make_unique<Push2_USB>(&out);
    if (link->open(false)) {
        const auto pic = test_pictures::picture(seed);
        link->refresh_display(pic.data());
        link->close();
    }
    const auto errors = out.at("err");
    for (const auto& line : errors) std::fprintf(stderr, "usb_child: %s\n", line.c_str());
    return errors.empty() ? 0 : 1;
}
