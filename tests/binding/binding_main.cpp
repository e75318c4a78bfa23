#include <gtest/gtest.h>

#include <cstdlib>

#include "Sim_Controller.h"
#include "link/Zem_Library.h"

int main(int argc, char** argv) {
    // CTest starts the program with the umockdev preload; run by hand, it
    // brings the preload in itself.
    if (!Sim_Controller::ensure_preloaded(argv)) return 1;
    // Before any thread: the tests only change its value (Binding_Test.cpp says why).
    setenv(Zem_Library::PATH_VARIABLE, "", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
