#include <gtest/gtest.h>

#include "Sim_Controller.h"

int main(int argc, char** argv) {
    // CTest starts the program with the umockdev preload; run by hand, it
    // brings the preload in itself.
    if (!Sim_Controller::ensure_preloaded(argv)) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
