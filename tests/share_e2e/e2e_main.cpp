#include <gtest/gtest.h>

#include <cstdlib>

#include "Shared_File.h"
#include "Sim_Controller.h"
#include "link/Zem_Library.h"

int main(int argc, char** argv) {
    // CTest starts the program with the umockdev preload; run by hand, it
    // brings the preload in itself.
    if (!Sim_Controller::ensure_preloaded(argv)) return 1;
    // Before any thread: the simulated controller's glib thread reads the
    // environment, and adding or removing a variable may move the array it
    // reads. So the tests only change these values; empty means unset.
    setenv(Shared_File::PATH_VARIABLE, "", 0);
    setenv(Zem_Library::PATH_VARIABLE, "", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
