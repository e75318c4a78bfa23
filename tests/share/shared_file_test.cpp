// The shared file seen by loaders in this process (each Shared_File is one
// loader): creation, counting in and out, removal by the last, leftovers,
// and files that must not be used.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "Share_Test_Support.h"
#include "Shared_File.h"

namespace {

class SharedFile : public ::testing::Test {
protected:
    std::unique_ptr<Shared_File> loader() { return std::make_unique<Shared_File>(log_sink); }
    // A file of the record's size with the given count, as an earlier run left it.
    void leave_file(uint32_t instances, mode_t mode) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
        ASSERT_GE(fd, 0);
        fchmod(fd, mode);
        shared_state* record = new shared_state();
        record->num_instances = instances;
        record->viewports[0].fade = 5;
        ASSERT_EQ(write(fd, record, sizeof *record), ssize_t(sizeof *record));
        delete record;
        close(fd);
    }

    Temp_Dir dir;
    const std::string path = dir.path("zem");
    Udp_Listener log;
    const Udp_Log log_sink{log.port()};
};

TEST_F(SharedFile, FirstLoaderCreatesAPrivateSizedFileAndInitialisesTheRecord) {
    auto first = loader();
    ASSERT_TRUE(first->load(path.c_str()));
    EXPECT_TRUE(first->first());
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_GE(size_t(st.st_size), sizeof(shared_state));
    const shared_state& r = *first->record();
    EXPECT_EQ(r.num_instances, 0u);
    EXPECT_EQ(r.use_zem, 0u);
    for (const zem_viewport& v : r.viewports) {
        EXPECT_EQ(v.chroma, 0xFFFF);
        EXPECT_EQ(v.fade, -1);
        EXPECT_EQ(v.show, 0u);
    }
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Loading custom libusb: first caller: 1");
    EXPECT_EQ(lines[1], "Opened: " + path);
    EXPECT_EQ(lines[2].rfind("Shared: 0x0x", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "Loading custom libusb: instance: 0");
}

TEST_F(SharedFile, LaterLoadersCountOnAndTheLastToLeaveRemovesTheFile) {
    auto first = loader(), second = loader(), third = loader();
    ASSERT_TRUE(first->load(path.c_str()));
    ASSERT_TRUE(second->load(path.c_str()));
    log.lines();
    ASSERT_TRUE(third->load(path.c_str()));
    EXPECT_FALSE(third->first());
    EXPECT_EQ(log.lines().back(), "Loading custom libusb: instance: 2");
    EXPECT_EQ(first->record()->num_instances, 2u);

    first.reset();  // the creator leaves first: the others still use the file
    EXPECT_TRUE(file_exists(path));
    EXPECT_EQ(second->record()->num_instances, 1u);
    third.reset();
    EXPECT_TRUE(file_exists(path));
    log.lines();
    second.reset();
    EXPECT_FALSE(file_exists(path));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Unloading custom libusb: opened: 0, instances: 0", "Closing: " + path,
                                                     "Deleting: " + path}));
}

TEST_F(SharedFile, ALoaderAfterRemovalStartsANewFile) {
    auto first = loader();
    ASSERT_TRUE(first->load(path.c_str()));
    first->record()->use_zem = 1;
    first.reset();
    auto next = loader();
    ASSERT_TRUE(next->load(path.c_str()));
    EXPECT_TRUE(next->first());
    EXPECT_EQ(next->record()->use_zem, 0u);
}

TEST_F(SharedFile, LeftoverFileIsUsedAsItIsAndKeptWhileCounted) {
    leave_file(3, 0600);
    auto later = loader();
    ASSERT_TRUE(later->load(path.c_str()));
    EXPECT_FALSE(later->first());
    EXPECT_EQ(later->record()->num_instances, 4u);
    EXPECT_EQ(later->record()->viewports[0].fade, 5) << "not initialised again";
    later.reset();
    EXPECT_TRUE(file_exists(path));
}

TEST_F(SharedFile, DamagedCountIsTakenAsTheLastLoader) {
    leave_file(0x80000000u, 0600);
    auto later = loader();
    ASSERT_TRUE(later->load(path.c_str()));
    later.reset();
    EXPECT_FALSE(file_exists(path));
}

TEST_F(SharedFile, FileLeftShortByADeadCreatorIsSizedAndInitialised) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    auto later = loader();
    ASSERT_TRUE(later->load(path.c_str()));
    EXPECT_TRUE(later->first());
    EXPECT_EQ(later->record()->viewports[0].chroma, 0xFFFF);
}

struct Refused_Row {
    const char* name;
    void (*make)(const std::string& path, const std::string& other);
    const char* reason;
};

class RefusedFile : public SharedFile, public ::testing::WithParamInterface<Refused_Row> {};

TEST_P(RefusedFile, LeavesTheLoaderWithoutARecordAndThePathAlone) {
    const Refused_Row& row = GetParam();
    const std::string other = dir.path("other");
    row.make(path, other);
    if (!file_exists(path)) GTEST_SKIP() << "cannot set this case up as this user";
    struct stat before;
    lstat(path.c_str(), &before);
    {
        auto refused = loader();
        EXPECT_FALSE(refused->load(path.c_str()));
        EXPECT_EQ(refused->record(), nullptr);
    }
    struct stat after;
    ASSERT_EQ(lstat(path.c_str(), &after), 0) << "the path was removed";
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    const std::vector<std::string> lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Cannot open: " + path + ": " + row.reason), std::string::npos) << lines.back();
    if (file_exists(other)) {
        EXPECT_EQ(file_text(other), "keep");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RefusedFile,
    ::testing::Values(
        Refused_Row{"symbolic_link",
                    [](const std::string& path, const std::string& other) {
                        FILE* f = fopen(other.c_str(), "w");
                        fputs("keep", f);
                        fclose(f);
                        chmod(other.c_str(), 0600);
                        symlink(other.c_str(), path.c_str());
                    },
                    "Too many levels of symbolic links"},
        Refused_Row{"hard_link",
                    [](const std::string& path, const std::string& other) {
                        FILE* f = fopen(other.c_str(), "w");
                        fputs("keep", f);
                        fclose(f);
                        chmod(other.c_str(), 0600);
                        link(other.c_str(), path.c_str());
                    },
                    "linked from elsewhere"},
        Refused_Row{"directory", [](const std::string& path, const std::string&) { mkdir(path.c_str(), 0700); },
                    "Is a directory"},
        Refused_Row{"readable_by_group",
                    [](const std::string& path, const std::string&) {
                        close(open(path.c_str(), O_RDWR | O_CREAT, 0640));
                        chmod(path.c_str(), 0640);
                    },
                    "open to group or others"},
        Refused_Row{"fifo", [](const std::string& path, const std::string&) { mkfifo(path.c_str(), 0600); },
                    "not a regular file"},
        Refused_Row{"owned_by_another_user",
                    [](const std::string& path, const std::string&) {
                        close(open(path.c_str(), O_RDWR | O_CREAT, 0600));
                        if (geteuid() != 0 || chown(path.c_str(), 65534, 65534) != 0) unlink(path.c_str());
                    },
                    "owned by another user"}),
    [](const ::testing::TestParamInfo<Refused_Row>& info) { return std::string(info.param.name); });

// A child forked from a loader inherits the mapping but not a count of its own.
TEST_F(SharedFile, ForkedChildLeavingDoesNotCountOut) {
    auto only = loader();
    ASSERT_TRUE(only->load(path.c_str()));
    const pid_t child = fork();
    if (child == 0) {
        only->unload();
        _exit(only->record() == nullptr ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(file_exists(path));
    EXPECT_EQ(only->record()->num_instances, 0u);
}

// Loaders coming and going in many processes at once never lose a count.
TEST_F(SharedFile, ConcurrentLoadersInChildProcessesLeaveNoFileBehind) {
    constexpr int CHILDREN = 8;
    auto holder = loader();
    ASSERT_TRUE(holder->load(path.c_str()));
    struct stat created;
    ASSERT_EQ(stat(path.c_str(), &created), 0);
    pid_t children[CHILDREN];
    for (pid_t& child : children) {
        child = fork();
        if (child == 0) {
            Udp_Log quiet(log.port());
            bool ok = true;
            for (int round = 0; round < 20 && ok; ++round) {
                Shared_File each(quiet);
                ok = each.load(path.c_str());
            }
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(holder->record()->num_instances, 0u);
    struct stat still;
    ASSERT_EQ(stat(path.c_str(), &still), 0) << "a child removed the file while it was in use";
    EXPECT_EQ(still.st_ino, created.st_ino);
    holder.reset();
    EXPECT_FALSE(file_exists(path));
}

}  // namespace
