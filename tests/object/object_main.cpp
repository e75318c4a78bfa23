#include <gtest/gtest.h>

#include "Object_Test.h"
#include "Sim_Controller.h"

int main(int argc, char** argv) {
    // CTest starts the program with the umockdev preload; run by hand, it
    // brings the preload in itself.
    if (!Sim_Controller::ensure_preloaded(argv)) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    // Loaded once, as the host loads it: before any object, in virtual time.
    host_set_virtual_time(1);
    if (!Plugin_Load::load(QOR_ZEM_PATH)) return 1;
    return RUN_ALL_TESTS();
}
