// The built libusb-1.0-zem.so preloaded into child processes: its calls are
// found by name, its load and unload hooks count processes in the shared
// file (a private path per test), and its libusb hooks see the controller's
// transfers on their way to the system libusb, whose results come back unchanged.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Share_Test_Support.h"
#include "Shared_Record.h"

extern char** environ;

namespace {

// A zem_child process with its standard input and output on pipes.
class Child {
public:
    Child(const std::string& scenario, const std::string& shared_file, bool with_controller,
          const std::string& argument = "") {
        int in[2], out[2];
        // Close-on-exec, so that a later child does not hold this one's input open.
        pipe2(in, O_CLOEXEC);
        pipe2(out, O_CLOEXEC);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> env = environment(shared_file, with_controller);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args{ZEM_CHILD_PATH, scenario};
        if (!argument.empty()) args.push_back(argument);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        started = posix_spawn(&pid, ZEM_CHILD_PATH, &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        to_child = in[1];
        from_child = fdopen(out[0], "r");
    }
    ~Child() {
        if (to_child >= 0) close(to_child);
        if (started && !waited) waitpid(pid, nullptr, 0);
        fclose(from_child);
    }

    // Reads "key=value" lines until `last` has been read (or the output ends).
    std::map<std::string, long> read_until(const std::string& last) {
        std::map<std::string, long> values;
        char line[256];
        while (fgets(line, sizeof line, from_child)) {
            char* equals = strchr(line, '=');
            if (!equals) continue;
            *equals = '\0';
            values[line] = strtol(equals + 1, nullptr, 10);
            if (line == last) break;
        }
        return values;
    }
    // Closes standard input (the child may then exit) and waits: the exit status, or -1.
    int finish() {
        close(to_child);
        to_child = -1;
        int status = 0;
        waitpid(pid, &status, 0);
        waited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool ok() const { return started; }

private:
    static std::vector<std::string> environment(const std::string& shared_file, bool with_controller) {
        std::vector<std::string> env;
        const auto replaced = [](const std::string& entry) {
            for (const char* name : {"LD_PRELOAD=", "ZEM_SHARED_FILE=", "ASAN_OPTIONS=", "UMOCKDEV_DIR="})
                if (entry.rfind(name, 0) == 0) return true;
            return false;
        };
        for (char** e = environ; *e; ++e)
            if (!replaced(*e)) env.push_back(*e);
        const std::string preload = with_controller ? "libumockdev-preload.so.0:" ZEM_LIBRARY_PATH : ZEM_LIBRARY_PATH;
        env.push_back("LD_PRELOAD=" + preload);
        env.push_back("ZEM_SHARED_FILE=" + shared_file);
        // The sanitizer runtime cannot come first when umockdev is preloaded.
        env.push_back("ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0");
        return env;
    }

    pid_t pid = -1;
    bool started = false;
    bool waited = false;
    int to_child = -1;
    FILE* from_child = nullptr;
};

class PreloadedLibrary : public ::testing::Test {
protected:
    Temp_Dir dir;
    const std::string shared_file = dir.path("zem");
};

TEST_F(PreloadedLibrary, CallsAreFoundByNameAndTheHandshakeGetsVersion130) {
    Child child("hold", shared_file, false);
    ASSERT_TRUE(child.ok());
    const auto values = child.read_until("instances");
    EXPECT_EQ(values.at("loaded"), 1);
    EXPECT_EQ(values.at("version"), Zem_Handshake::VERSION);
    EXPECT_EQ(values.at("state"), 1);
    EXPECT_EQ(child.finish(), 0);
}

TEST_F(PreloadedLibrary, ProcessesCountInAndOutAndTheLastRemovesTheFile) {
    Child first("hold", shared_file, false);
    EXPECT_EQ(first.read_until("instances").at("instances"), 0);
    Child second("hold", shared_file, false);
    EXPECT_EQ(second.read_until("instances").at("instances"), 1);
    Child third("hold", shared_file, false);
    EXPECT_EQ(third.read_until("instances").at("instances"), 2);

    EXPECT_EQ(first.finish(), 0);
    EXPECT_TRUE(file_exists(shared_file)) << "two processes still use it";
    EXPECT_EQ(second.finish(), 0);
    EXPECT_TRUE(file_exists(shared_file));
    EXPECT_EQ(third.finish(), 0);
    EXPECT_FALSE(file_exists(shared_file));
}

TEST_F(PreloadedLibrary, ForkedCopyExitingLeavesTheCountAndTheFile) {
    Child child("fork-exit", shared_file, false, shared_file);
    const auto values = child.read_until("exists");
    EXPECT_EQ(values.at("instances"), 0);
    EXPECT_EQ(values.at("exists"), 1);
    EXPECT_EQ(child.finish(), 0);
    EXPECT_FALSE(file_exists(shared_file));
}

TEST_F(PreloadedLibrary, ProcessWithoutARecordRunsAndLeavesThePathAlone) {
    const std::string target = dir.path("target");
    FILE* f = fopen(target.c_str(), "w");
    fputs("keep", f);
    fclose(f);
    ASSERT_EQ(symlink(target.c_str(), shared_file.c_str()), 0);
    Child child("hold", shared_file, false);
    const auto values = child.read_until("state");
    EXPECT_EQ(values.at("version"), Zem_Handshake::VERSION);
    EXPECT_EQ(values.at("state"), 0);
    EXPECT_EQ(child.finish(), 0);
    struct stat st;
    ASSERT_EQ(lstat(shared_file.c_str(), &st), 0) << "the link was removed";
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(file_text(target), "keep");
}

// The controller simulated with umockdev without a request handler: libusb
// opens it, and every submission fails in the kernel interface with
// LIBUSB_ERROR_IO, after the library's hook has painted the transfer.
TEST_F(PreloadedLibrary, HooksSeeTheControllersDisplayTransfersOnTheirWayToLibusb) {
    Child child("usb", shared_file, true);
    ASSERT_TRUE(child.ok());
    const auto v = child.read_until("push2_open_after_close");
    ASSERT_EQ(v.count("push2_open_after_close"), 1u) << "the child stopped early";
    EXPECT_EQ(v.at("hook_in_zem_library"), 1);
    EXPECT_EQ(v.at("open"), 0);
    EXPECT_EQ(v.at("push2_open"), 1);
    EXPECT_EQ(v.at("real_result"), -1) << "the system libusb's own answer";
    EXPECT_EQ(v.at("header_result"), v.at("real_result"));
    EXPECT_EQ(v.at("data_result"), v.at("real_result"));
    EXPECT_EQ(v.at("data_painted"), 1);
    EXPECT_EQ(v.at("real_painted"), 0);
    // This system libusb sends its synchronous transfers through its exported
    // libusb_submit_transfer, so the hook sees them too (the second data transfer: lines 8-15).
    EXPECT_EQ(v.at("sync_result"), v.at("real_result"));
    EXPECT_EQ(v.at("sync_painted"), 1);
    EXPECT_EQ(v.at("other_endpoint_result"), v.at("real_result"));
    EXPECT_EQ(v.at("other_endpoint_painted"), 0);
    EXPECT_EQ(v.at("other_device_painted"), 0);
    EXPECT_EQ(v.at("push2_open_with_other"), 1);
    EXPECT_EQ(v.at("push2_open_after_other_closed"), 1);
    EXPECT_EQ(v.at("push2_open_after_close"), 0);
    EXPECT_EQ(child.finish(), 0);
    EXPECT_FALSE(file_exists(shared_file));
}

}  // namespace
