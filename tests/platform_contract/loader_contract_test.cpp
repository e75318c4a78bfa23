// Loading the display-sharing library and resolving its calls, as both
// platforms do it. The stand-in library with the eight calls lies where each
// platform's loader looks first: in Push2/ beside the test program's folder
// on Linux, beside the test program on Windows.
#include <gtest/gtest.h>

#include <string>

#include "Zem_Handshake.h"
#include "platform/Util.h"

namespace {

const char* const ZEM_CALLS[] = {
    "libusb_zem_use_shared_buffer", "libusb_zem_is_push2_open", "libusb_zem_heartbeat",
    "libusb_zem_viewport",          "libusb_zem_fill_buf",      "libusb_zem_get_version",
    "libusb_zem_set_store_rendered", "libusb_zem_get_state",
};
TEST(LoaderTest, TheStandInLibraryIsFoundWithAllCalls) {
    void* lib = Util::load_custom_libusb();
    ASSERT_NE(lib, nullptr);
    for (const char* name : ZEM_CALLS) {
        std::string error = "untouched";
        EXPECT_NE(Util::find_symbol(lib, name, &error), nullptr) << name;
        EXPECT_EQ(error, "untouched") << name;
    }
    auto get_version = reinterpret_cast<int (*)(int)>(Util::find_symbol(lib, "libusb_zem_get_version", nullptr));
    ASSERT_NE(get_version, nullptr);
    EXPECT_EQ(get_version(Zem_Handshake::CODE), Zem_Handshake::VERSION);
    Util::unload_library(lib);
}

TEST(LoaderTest, MissingCallIsReportedAsNotFound) {
    void* lib = Util::load_custom_libusb();
    ASSERT_NE(lib, nullptr);
    std::string error;
    EXPECT_EQ(Util::find_symbol(lib, "libusb_zem_no_such_call", &error), nullptr);
    EXPECT_NE(error.find("libusb_zem_no_such_call"), std::string::npos) << error;
    EXPECT_TRUE(Util::is_missing_symbol(error)) << error;
    Util::unload_library(lib);
}

TEST(LoaderTest, LibraryThatIsNotThereGivesNull) {
    EXPECT_EQ(Util::load_library("/nonexistent/zem-no-such-library"), nullptr);
}

TEST(LoaderTest, LoaderTextsForAMissingSymbol) {
    struct Case {
        const char* text;
        bool missing;
    };
    const Case cases[] = {
        {"/x/libusb-1.0-zem.so: undefined symbol: libusb_zem_use_shared_buffer", true},
        {"dlsym(0x1, libusb_zem_use_shared_buffer): symbol not found", true},
        {"/x/libusb-1.0-zem.so: cannot open shared object file", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Util::is_missing_symbol(c.text), c.missing) << c.text;
}

}  // namespace
