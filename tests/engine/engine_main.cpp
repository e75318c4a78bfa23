#include <gtest/gtest.h>

#include <cstdlib>

#include "Sim_Controller.h"
#include "engine/Lumadeck_Instance.h"

int main(int argc, char** argv) {
    // CTest starts the program with the umockdev preload; run by hand, it
    // brings the preload in itself.
    if (!Sim_Controller::ensure_preloaded(argv)) return 1;
    // Before any thread: the simulated controller's glib thread reads the
    // environment, and adding or removing a variable may move the array it
    // reads. So the tests only change its value; empty means unset.
    setenv(Lumadeck_Instance::SNAPSHOT_PATH_ENV, "", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
