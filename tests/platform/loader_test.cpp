// Loading the display-sharing library: what Linux does beyond the contract
// both platforms keep (tests/platform_contract/loader_contract_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "platform/Util.h"

namespace {

// No library: the loader was not asked, so it has no text, and the failure
// does not pass for a missing call.
TEST(LinuxLoaderTest, NoLibraryGivesNoLoaderText) {
    std::string error = "untouched";
    EXPECT_EQ(Util::find_symbol(nullptr, "libusb_zem_heartbeat", &error), nullptr);
    EXPECT_EQ(error, "");
    EXPECT_FALSE(Util::is_missing_symbol(error));
}

}  // namespace
