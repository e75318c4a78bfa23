// The class as the plug-in's entry point registers it: the banner, the
// messages that answer by themselves, host-internal methods, and what the
// plug-in exports.
#include <dlfcn.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdint>
#include <regex>

#include "Object_Test.h"

namespace {

// The banner as the entry point formats it for this machine and host version 0x800.
std::string expected_banner() {
    // The OS part is read from uname's release as three dot-separated numbers, so a suffix after
    // the third is dropped. The word size comes from the pointer width: 64 or 32. "Max: 800" is
    // host version 0x800 printed in hexadecimal.
    utsname u{};
    uname(&u);
    int major = 0, minor = 0, patch = 0;
    std::sscanf(u.release, "%d.%d.%d", &major, &minor, &patch);
    char text[160];
    std::snprintf(text, sizeof text, "ZEM 1.4.0 (release-Product) Max: 800, OS: Linux %d.%d.%d %d-bit", major, minor,
                  patch, int(sizeof(void*) * 8));
    return text;
}

// object_method takes its extra arguments as pointers, so the assist place and index travel as
// integers packed into void*.
void* as_arg(long v) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(v));
}

using Class_Test = Object_Test;

TEST_F(Class_Test, LoadingPostsExactlyOneBannerAndInfoPostsItAgain) {
    // Loading posted one line, and it is not tied to any object.
    ASSERT_EQ(Plugin_Load::lines.size(), 1u);
    const Host_Recorder::Line& loaded = Plugin_Load::lines[0];
    EXPECT_FALSE(loaded.is_error);
    EXPECT_EQ(loaded.object, nullptr);
    EXPECT_EQ(loaded.text, expected_banner());
    EXPECT_TRUE(std::regex_match(loaded.text, std::regex(".*OS: Linux [0-9]+\\.[0-9]+\\.[0-9]+ (64|32)-bit")));
    EXPECT_LE(loaded.text.size(), 127u);

    t_object* x = make("Banner");
    rec.clear();
    // Each info call adds one more line with the same banner text, now tied to the object, and
    // sends no outlet message.
    for (int i = 1; i <= 2; ++i) {
        ASSERT_EQ(send(x, "info"), 1);
        ASSERT_EQ(rec.lines().size(), size_t(i));
        EXPECT_EQ(rec.lines().back().text, loaded.text);
        EXPECT_EQ(rec.lines().back().object, x);
    }
    EXPECT_TRUE(rec.messages().empty());
}

TEST_F(Class_Test, VersionSendsOnlyTheVersionOnOutlet3FromEitherInlet) {
    t_object* x = make("Versions");
    // Inlet 1 answers version just as inlet 0 does.
    for (long inlet : {0L, 1L}) {
        rec.clear();
        ASSERT_EQ(send(x, "version", "", inlet), 1);
        const std::vector<Host_Recorder::Message> sent = rec.messages();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].outlet, 3);
        EXPECT_EQ(sent[0].text, "version 1.4.0");
        ASSERT_EQ(sent[0].atoms.size(), 1u);
        // The version goes out as one symbol atom, not as a number.
        EXPECT_EQ(sent[0].atoms[0].a_type, A_SYM);
        EXPECT_TRUE(rec.lines().empty());
    }
}

TEST_F(Class_Test, AssistDescribesTheInletAndTheFourOutlets) {
    t_object* x = make("Assist");
    EXPECT_EQ(host_outlet_count(x), 4);
    struct Case {
        long place, index;
        const char* text;
    };
    // Only inlet 0 and outlets 0 to 3 are described. Other indexes, and the place 3, which is
    // neither ASSIST_INLET nor ASSIST_OUTLET, leave the buffer holding "untouched".
    const Case cases[] = {
        {ASSIST_INLET, 0, "All commands"},        {ASSIST_INLET, 1, "untouched"},
        {ASSIST_OUTLET, 0, "Display open status"}, {ASSIST_OUTLET, 1, "Reserved"},
        {ASSIST_OUTLET, 2, "Trace"},               {ASSIST_OUTLET, 3, "Info"},
        {ASSIST_OUTLET, 4, "untouched"},           {ASSIST_OUTLET, -1, "untouched"},
        {3, 0, "untouched"},
    };
    for (const Case& c : cases) {
        char text[ASSIST_STRING_MAX] = "untouched";
        object_method(x, gensym("assist"), nullptr, as_arg(c.place), as_arg(c.index), text);
        EXPECT_STREQ(text, c.text) << c.place << " " << c.index;
    }
}

TEST_F(Class_Test, MatrixMapIsAcceptedAndDoesNothing) {
    t_object* x = make("Maps");
    send(x, "set_debug", "1");
    rec.clear();
    const uint64_t frames = frames_during([&] {
        EXPECT_EQ(send(x, "matrix_map"), 1);
        // With or without atoms, of mixed types, and with debug on, matrix_map returns 1 and
        // produces no message, console line or frame.
        EXPECT_EQ(send(x, "matrix_map", "1 2 foo 3.5"), 1);
    }, 0);
    EXPECT_EQ(frames, 0u);
    EXPECT_TRUE(rec.messages().empty());
    EXPECT_TRUE(rec.lines().empty());
}

TEST_F(Class_Test, FileUsageNamesTheMatrixClassesOfTheHostVersion) {
    t_object* x = make("Files");
    struct Case {
        int version;
        const char* text_class;
    };
    // Boundary pairs: versions below 0x700 and from 0x4000 up name jit.gl.text3d, while 0x700
    // through 0x3FFF name jit.gl.text.
    const Case cases[] = {{0x6FF, "jit.gl.text3d"}, {0x700, "jit.gl.text"}, {0x3FFF, "jit.gl.text"},
                          {0x4000, "jit.gl.text3d"}, {0xFFFF, "jit.gl.text3d"}};
    for (const Case& c : cases) {
        host_set_maxversion(short(c.version));
        // Cleared before each call, so the count of 3 is this call's alone.
        host_fileusage_clear();
        object_method(x, gensym("fileusage"), nullptr);
        ASSERT_EQ(host_fileusage_count(), 3) << std::hex << c.version;
        EXPECT_STREQ(host_fileusage_name(0), "jit.gl.render");
        EXPECT_STREQ(host_fileusage_name(1), c.text_class) << std::hex << c.version;
        EXPECT_STREQ(host_fileusage_name(2), "jit.matrix");
    }
    // Restores version 0x800, which expected_banner assumes, and an empty usage list for the later
    // tests.
    host_set_maxversion(0x800);
    host_fileusage_clear();
}

TEST_F(Class_Test, TheBannerShowsTheHostVersionInHexadecimal) {
    t_object* x = make("Hex");
    host_set_maxversion(0x3FFF);
    rec.clear();
    send(x, "info");
    // Restored before the assertions, so a failing ASSERT cannot leave 0x3FFF set for the tests
    // that follow.
    host_set_maxversion(0x800);
    ASSERT_EQ(rec.lines().size(), 1u);
    // 0x3FFF is printed as 3fff: lower-case hexadecimal with no prefix.
    EXPECT_NE(rec.lines()[0].text.find("Max: 3fff, OS: Linux "), std::string::npos) << rec.lines()[0].text;
}

TEST_F(Class_Test, ThePluginExportsOnlyItsEntryPoint) {
    // RTLD_NOLOAD returns the handle of the plug-in already loaded, or null, and never loads a
    // second copy. The dlclose below only drops the reference this call took.
    void* plugin = dlopen(QOR_ZEM_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(plugin, nullptr);
    EXPECT_NE(dlsym(plugin, "main"), nullptr);
    // A global name and three C++ mangled static members must not be reachable through dlsym.
    for (const char* hidden : {"g_banner", "_ZN12MAX_Lumadeck10m_instanceE", "_ZN8Lumadeck10m_instanceE",
                               "_ZN16Instance_Manager8instanceEv"})
        EXPECT_EQ(dlsym(plugin, hidden), nullptr) << hidden;
    dlclose(plugin);
}

TEST_F(Class_Test, AListOfNumbersReachesTheEngineAsOneList) {
    t_object* x = make("Lists");
    send(x, "set_debug", "1");
    rec.clear();
    EXPECT_EQ(send(x, "list", "1 2 3 4 5"), 1);
    const std::vector<std::string> lines = debug_lines(x);
    ASSERT_FALSE(lines.empty());
    // The engine's first debug line gives the atom count, 5, then the atoms separated by commas.
    EXPECT_EQ(lines[0], "list: 5: 1, 2, 3, 4, 5");
}

}  // namespace
