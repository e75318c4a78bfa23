// Loading the display-sharing library by its Windows name and resolving its calls.
#include <gtest/gtest.h>

#include <string>

#include "platform/Util.h"

namespace {

const char* const ZEM_CALLS[] = {
    "libusb_zem_use_shared_buffer", "libusb_zem_is_push2_open", "libusb_zem_heartbeat",
    "libusb_zem_viewport",          "libusb_zem_fill_buf",      "libusb_zem_get_version",
    "libusb_zem_set_store_rendered", "libusb_zem_get_state",
};
constexpr int HANDSHAKE = 614207;

TEST(WinLoaderTest, MissingLibraryIsRefused) {
    EXPECT_EQ(Util::load_library("zem-no-such-library.dll"), nullptr);
}

// The stand-in libusb-1.0.dll sits beside the test program, where the
// default search order finds it first.
TEST(WinLoaderTest, LibraryWithTheCallsIsFoundWithAllOfThem) {
    void* lib = Util::load_custom_libusb();
    ASSERT_NE(lib, nullptr);
    for (const char* name : ZEM_CALLS) EXPECT_NE(Util::find_symbol(lib, name, nullptr), nullptr) << name;
    auto get_version = reinterpret_cast<int (*)(int)>(Util::find_symbol(lib, "libusb_zem_get_version", nullptr));
    ASSERT_NE(get_version, nullptr);
    EXPECT_EQ(get_version(HANDSHAKE), 130);
}

TEST(WinLoaderTest, MissingCallIsReportedAsNotFound) {
    void* lib = Util::load_custom_libusb();
    ASSERT_NE(lib, nullptr);
    std::string error;
    EXPECT_EQ(Util::find_symbol(lib, "libusb_zem_no_such_call", &error), nullptr);
    EXPECT_TRUE(Util::is_missing_symbol(error)) << error;
    EXPECT_NE(error.find("libusb_zem_no_such_call"), std::string::npos) << error;
}

}  // namespace
