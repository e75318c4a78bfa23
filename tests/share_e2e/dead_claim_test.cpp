// A display process killed while it holds the controller leaves no claim
// behind on the simulated controller, as the kernel releases a claim when
// the claiming process's files close: once it is reaped, the next open takes
// the controller at the first attempt, synchronous or queued sender alike.
//
// The testbed may or may not have read the end of the dead process's
// connection by the time of the next open; the kill comes while the
// testbed's thread is held, so that it has not, and the claim is looked at
// before the thread moves again: the outcome does not rest on the race.
#include <gtest/gtest.h>
#include <libusb.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

#include "Child_Process.h"
#include "Sim_Controller.h"
#include "link/Push2_Device.h"

namespace {

constexpr auto START_WAIT = std::chrono::seconds(30);

class Dead_Claim : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zem-claim-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_TRUE(sim.ok());
        sim.add_controller();
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::string dir;
    Sim_Controller sim;
};

TEST_P(Dead_Claim, TheNextOpenClaimsTheControllerOfAKilledDisplayProcess) {
    const bool synchronous = GetParam();
    std::vector<std::string> argv{DISPLAY_PROCESS_PATH};
    if (synchronous) argv.push_back("--sync");
    // As the DAW's display process runs: with the sharing library, whose
    // shared file is the test's own.
    Child_Process display(argv,
                          {{"LD_PRELOAD", std::string(Sim_Controller::PRELOAD_LIBRARY) + ":" + ZEM_LIBRARY_PATH},
                           {"ZEM_SHARED_FILE", dir + "/zem"}},
                          dir + "/display-process.txt");
    ASSERT_TRUE(display.started());
    ASSERT_TRUE(sim.wait_for_frames(3, START_WAIT)) << display.output();
    ASSERT_TRUE(sim.claimed());

    sim.hold_requests(true);
    ASSERT_TRUE(sim.wait_until_held(START_WAIT)) << "the display process sends nothing";
    ASSERT_TRUE(display.signal(SIGKILL));
    const int status = display.wait(std::chrono::duration_cast<std::chrono::milliseconds>(START_WAIT));
    EXPECT_FALSE(sim.claimed()) << "the claim outlived the process";
    sim.hold_requests(false);
    ASSERT_EQ(status, 128 + SIGKILL);

    libusb_context* context = nullptr;
    ASSERT_EQ(libusb_init(&context), 0);
    libusb_device_handle* handle =
        libusb_open_device_with_vid_pid(context, Push2_Device::VENDOR_ID, Push2_Device::PRODUCT_ID);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(libusb_claim_interface(handle, Push2_Device::INTERFACE), 0) << "the dead process's claim is gone";
    EXPECT_TRUE(sim.claimed());
    libusb_release_interface(handle, Push2_Device::INTERFACE);
    libusb_close(handle);
    libusb_exit(context);
}

INSTANTIATE_TEST_SUITE_P(Senders, Dead_Claim, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Sync" : "Async");
                         });

}  // namespace
