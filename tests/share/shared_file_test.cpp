// The shared file seen by loaders in this process (each Shared_File is one
// loader): creation, counting in and out, removal by the last, leftovers,
// and files that must not be used.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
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

// A record as processes leave it when they die while sharing: compositing
// on, viewports shown, counts in that no live loader holds.
TEST_F(SharedFile, RecordLeftByDeadLoadersIsStartedAnewAndRemovedByTheLastLiveOne) {
    leave_file(3, 0600);
    {
        const int fd = open(path.c_str(), O_RDWR);
        shared_state* left = static_cast<shared_state*>(mmap(nullptr, sizeof(shared_state), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        ASSERT_NE(left, MAP_FAILED);
        left->use_zem = 1;
        for (zem_viewport& v : left->viewports) v.show = 1;
        munmap(left, sizeof(shared_state));
        close(fd);
    }
    auto alone = loader();
    ASSERT_TRUE(alone->load(path.c_str()));
    const shared_state& r = *alone->record();
    EXPECT_EQ(r.num_instances, 0u);
    EXPECT_EQ(r.use_zem, 0u);
    for (const zem_viewport& v : r.viewports) {
        EXPECT_EQ(v.show, 0u);
        EXPECT_EQ(v.fade, -1);
    }
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Reset: " + path + ": no live loader"), 1);

    auto second = loader();
    ASSERT_TRUE(second->load(path.c_str()));
    EXPECT_EQ(r.num_instances, 1u);
    alone.reset();
    EXPECT_TRUE(file_exists(path));
    second.reset();
    EXPECT_FALSE(file_exists(path)) << "the last live loader leaves no file";
}

// Loaders that die while others go on: the count follows those alive, and
// the last of them removes the file.
TEST_F(SharedFile, LoadersThatDieAreCountedOut) {
    auto survivor = loader();
    ASSERT_TRUE(survivor->load(path.c_str()));
    for (int each = 0; each < 3; ++each) {
        const pid_t child = fork();
        if (child == 0) {
            Udp_Log quiet(log.port());
            Shared_File doomed(quiet);
            doomed.load(path.c_str());
            raise(SIGKILL);
        }
        waitpid(child, nullptr, 0);
    }
    auto later = loader();
    ASSERT_TRUE(later->load(path.c_str()));
    EXPECT_EQ(later->record()->num_instances, 1u);
    survivor.reset();
    EXPECT_EQ(later->record()->num_instances, 0u);
    later.reset();
    EXPECT_FALSE(file_exists(path));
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

// A process that holds the file's lock until it is ended, as a hung or
// hostile one does; run as `uid` when that is not this process's own.
class Lock_Holder {
public:
    Lock_Holder(const std::string& path, uid_t uid) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            // Opened first: the test's folder is closed to other accounts.
            const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK);
            const bool as_uid = uid == geteuid() || (setgid(uid) == 0 && setuid(uid) == 0);
            const char held = as_uid && fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!write(ready[1], &held, 1);
            for (;;) pause();
        }
        close(ready[1]);
        char held = 'n';
        locked = read(ready[0], &held, 1) == 1 && held == 'y';
        close(ready[0]);
    }
    ~Lock_Holder() { end(); }
    bool holds() const { return locked; }
    void end() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }

private:
    pid_t pid = -1;
    bool locked = false;
};

// Runs `step` on a thread of its own and fails when it has not returned
// long after it should have; the holder then lets go, so that it ends.
template <typename Step>
auto unblocked(Lock_Holder& holder, Step step) {
    auto done = std::async(std::launch::async, step);
    if (done.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) {
        ADD_FAILURE() << "waited for the lock another process holds";
        holder.end();
    }
    return done.get();
}

constexpr uid_t NOBODY = 65534;

// A file whose lock another process holds: the loader does not wait for it
// longer than a moment, goes on without a record, and leaves the file alone.
// A file it must not use is refused before its lock is tried.
struct Locked_Row {
    const char* name;
    bool others_file;  // made by another account, open to all, as it would plant it
    mode_t mode;       // of a file of ours
    const char* line;  // the log line that tells why, up to the path
    const char* reason;
};

void PrintTo(const Locked_Row& row, std::ostream* os) { *os << row.name; }

class LockedFile : public SharedFile, public ::testing::WithParamInterface<Locked_Row> {};

TEST_P(LockedFile, LoadGoesOnWithoutARecord) {
    const Locked_Row& row = GetParam();
    if (row.others_file) {
        close(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666));
        chmod(path.c_str(), 0666);
        if (geteuid() != 0 || chown(path.c_str(), NOBODY, NOBODY) != 0) GTEST_SKIP() << "cannot make another account's file";
    } else {
        leave_file(0, row.mode);
    }
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    Lock_Holder holder(path, row.others_file ? NOBODY : geteuid());
    ASSERT_TRUE(holder.holds());
    log.lines();
    auto refused = loader();
    EXPECT_FALSE(unblocked(holder, [&] { return refused->load(path.c_str()); }));
    EXPECT_EQ(refused->record(), nullptr);
    unblocked(holder, [&] { refused.reset(); });
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0) << "the file was removed";
    EXPECT_EQ(after.st_ino, before.st_ino);
    const std::vector<std::string> lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind(row.line + path + ": " + row.reason, 0), 0u) << lines.back();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LockedFile,
    ::testing::Values(Locked_Row{"another_accounts_file", true, 0, "Cannot open: ", "owned by another user"},
                      Locked_Row{"our_file_held_by_a_hung_peer", false, 0600, "Cannot lock: ",
                                 "Resource temporarily unavailable(11)"},
                      // Also without root: refused as it is, not once the lock is had.
                      Locked_Row{"our_file_open_to_all", false, 0666, "Cannot open: ", "open to group or others"}),
    [](const ::testing::TestParamInfo<Locked_Row>& info) { return std::string(info.param.name); });

// A loader that cannot take the lock as it leaves still leaves: its slot goes
// with its file, so the next loader counts without it and removes the file.
TEST_F(SharedFile, UnloadGoesOnWhileAHungPeerHoldsTheLock) {
    auto leaving = loader();
    ASSERT_TRUE(leaving->load(path.c_str()));
    {
        Lock_Holder holder(path, geteuid());
        ASSERT_TRUE(holder.holds());
        log.lines();
        unblocked(holder, [&] { leaving.reset(); });
        const std::vector<std::string> lines = log.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Cannot lock: " + path + ": Resource temporarily unavailable(11)"), 1);
        EXPECT_TRUE(file_exists(path)) << "removed without the lock";
    }
    auto next = loader();
    ASSERT_TRUE(next->load(path.c_str()));
    EXPECT_EQ(next->record()->num_instances, 0u);
    next.reset();
    EXPECT_FALSE(file_exists(path));
}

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
