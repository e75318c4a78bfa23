// Snapshots: the shown frame as source text in the snapshot file, and as
// alpha, red, green, blue in a named matrix; the source a name chooses; the
// matrices a snapshot refuses.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>

#include "Engine_Test.h"

namespace {

constexpr int W = Push2_Frame::WIDTH, H = Push2_Frame::HEIGHT;

struct Argb {
    int a, r, g, b;
    bool operator==(const Argb& o) const { return a == o.a && r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& os, const Argb& c) {
    return os << "(" << c.a << ", " << c.r << ", " << c.g << ", " << c.b << ")";
}

class Snapshot : public Engine_Test {
protected:
    void SetUp() override {
        Engine_Test::SetUp();
        app = &open_app("Snap");
        inst = app->engine->get_instance(0);
        // A folder of the test's own: the process number does not tell test
        // programs apart, each runs as the first process of its namespace.
        std::string pattern = ::testing::TempDir() + "zem_snapshot_XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        folder = pattern;
        path = folder + "/zem_snapshot.h";
        setenv(Lumadeck_Instance::SNAPSHOT_PATH_ENV, path.c_str(), 1);
    }
    void TearDown() override {
        setenv(Lumadeck_Instance::SNAPSHOT_PATH_ENV, "", 1);  // see engine_main.cpp
        std::remove(path.c_str());
        if (!folder.empty()) rmdir(folder.c_str());
        Engine_Test::TearDown();
    }
    static Argb at(const Named_Matrix& m, int x, int y) {
        const uint8_t* p = m.data() + (size_t(y) * W + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    std::string file_text() const {
        std::ifstream f(path);
        std::stringstream text;
        text << f.rdbuf();
        return text.str();
    }

    Fake_App* app = nullptr;
    Lumadeck_Instance* inst = nullptr;
    std::string folder;
    std::string path;
};

TEST_F(Snapshot, EmptyNameWritesTheFrameAsSourceText) {
    inst->fill(0x1F00);
    EXPECT_TRUE(app->engine->snapshot(0, ""));
    const std::string text = file_text();
    const std::string head = "uint8 p_banner_buf[] = {\n31, 0, 31, 0, ";
    ASSERT_GE(text.size(), head.size());
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(text.size() - 5), "0, };");
    size_t numbers = 0;
    for (size_t at = text.find(", "); at != std::string::npos; at = text.find(", ", at + 2)) ++numbers;
    EXPECT_EQ(numbers, Push2_Frame::BLOCK_BYTES);
}

// Every byte value, of one, two and three digits, in every place of a row
// and across the rows, filler included, as "%d, " writes it.
TEST_F(Snapshot, SourceTextListsEveryByteOfTheFrameInOrder) {
    uint8_t* frame = inst->get_display_buf(Lumadeck::Mode::Matrix, 0);
    for (size_t i = 0; i < Push2_Frame::BLOCK_BYTES; ++i) frame[i] = uint8_t(i * 7 + i / Push2_Frame::LINE_BYTES);
    EXPECT_TRUE(app->engine->snapshot(0, ""));
    std::string expected = "uint8 p_banner_buf[] = {\n";
    for (size_t i = 0; i < Push2_Frame::BLOCK_BYTES; ++i) expected += std::to_string(int(frame[i])) + ", ";
    expected += "};";
    EXPECT_TRUE(file_text() == expected) << "the file's text differs from the frame's bytes";
}

TEST_F(Snapshot, UnwritableFileIsReported) {
    setenv(Lumadeck_Instance::SNAPSHOT_PATH_ENV, "/nonexistent-dir/zem_snapshot.h", 1);
    EXPECT_FALSE(app->engine->snapshot(0, ""));
    EXPECT_EQ(app->out.at("err"), std::vector<std::string>{"Cannot open snapshot file"});
}

// What a file fopen made would have: read and write for all, less the umask.
mode_t fopen_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Whatever another account left at the snapshot path: the frame goes into a
// new file of ours renamed over the path, never through what was there.
struct Planted {
    const char* label;
    // Makes the entry at path; "other" is a file of the test's beside it.
    void (*plant)(const std::string& path, const std::string& other);
};

void PrintTo(const Planted& p, std::ostream* os) { *os << p.label; }

class Snapshot_Planted : public Snapshot {
protected:
    void SetUp() override {
        Snapshot::SetUp();
        other = folder + "/other";
    }
    void TearDown() override {
        for (const std::string& entry : entries()) std::remove((folder + "/" + entry).c_str());
        Snapshot::TearDown();
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(folder.c_str())) {
            while (dirent* e = readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Runs the snapshot on a thread of its own: a FIFO at the path would
    // block it until someone reads, which the test does itself after a while.
    // The reading goes straight to the kernel: umockdev's preloaded wrappers
    // hold a lock of their own while the blocked writer waits.
    bool snapshot_unblocked() {
        auto done = std::async(std::launch::async, [this] { return app->engine->snapshot(0, ""); });
        if (done.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            ADD_FAILURE() << "the snapshot blocked on what is at the path";
            const int fd = int(syscall(SYS_openat, AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK));
            char sink[65536];
            while (done.wait_for(std::chrono::milliseconds(1)) == std::future_status::timeout)
                if (fd >= 0) (void)syscall(SYS_read, fd, sink, sizeof sink);
            if (fd >= 0) close(fd);
        }
        return done.get();
    }
    void expect_snapshot_at_path() {
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        ASSERT_TRUE(S_ISREG(st.st_mode)) << "the path is still what was planted";
        EXPECT_EQ(file_text().rfind("uint8 p_banner_buf[] = {\n31, 0, 31, 0, ", 0), 0u);
    }

    std::string other;
};

class Snapshot_Replaced : public Snapshot_Planted, public ::testing::WithParamInterface<Planted> {};

TEST_P(Snapshot_Replaced, TheFrameReplacesThePathAndNothingIsWrittenThroughIt) {
    inst->fill(0x1F00);
    std::ofstream(other) << "keep";
    GetParam().plant(path, other);
    EXPECT_TRUE(snapshot_unblocked());
    expect_snapshot_at_path();
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, fopen_mode()) << "as a file fopen made";
    std::ifstream kept(other);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
    EXPECT_EQ(entries(), (std::vector<std::string>{"other", "zem_snapshot.h"})) << "a new file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Snapshot_Replaced,
    ::testing::Values(
        Planted{"nothing", [](const std::string&, const std::string&) {}},
        Planted{"regular_file", [](const std::string& path, const std::string&) { std::ofstream(path) << "old"; }},
        Planted{"symbolic_link", [](const std::string& path, const std::string& other) { symlink(other.c_str(), path.c_str()); }},
        // The link is what is replaced, whatever it points at: here its own folder.
        Planted{"symbolic_link_to_a_folder", [](const std::string& path, const std::string&) { symlink(".", path.c_str()); }},
        Planted{"hard_link", [](const std::string& path, const std::string& other) { link(other.c_str(), path.c_str()); }}),
    [](const ::testing::TestParamInfo<Planted>& info) { return std::string(info.param.label); });

// Anything at the path that is not a file to replace: a writer would write
// into it or wait on it, and replacing it would take it from its owner.
class Snapshot_Refused : public Snapshot_Planted, public ::testing::WithParamInterface<Planted> {};

TEST_P(Snapshot_Refused, IsReportedAndLeftAsItWas) {
    errno = 0;
    GetParam().plant(path, other);
    const int planting = errno;
    struct stat before;
    if (lstat(path.c_str(), &before) != 0 && planting == EPERM) {
        // Only a device node is refused so: making one needs CAP_MKNOD.
        GTEST_SKIP() << "cannot set this case up as this user (a device node needs CAP_MKNOD): "
                     << std::strerror(planting);
    }
    ASSERT_EQ(lstat(path.c_str(), &before), 0) << "cannot set this case up: " << std::strerror(planting);
    EXPECT_FALSE(snapshot_unblocked());
    EXPECT_EQ(app->out.at("err"), std::vector<std::string>{"Cannot open snapshot file"});
    struct stat after;
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(entries(), std::vector<std::string>{"zem_snapshot.h"}) << "a new file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Snapshot_Refused,
    ::testing::Values(
        Planted{"directory", [](const std::string& path, const std::string&) { mkdir(path.c_str(), 0700); }},
        Planted{"fifo", [](const std::string& path, const std::string&) { mkfifo(path.c_str(), 0666); }},
        Planted{"socket",
                [](const std::string& path, const std::string&) {
                    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                    sockaddr_un at{};
                    at.sun_family = AF_UNIX;
                    path.copy(at.sun_path, sizeof at.sun_path - 1);
                    bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
                    close(fd);
                }},
        // What /dev/null is: a write through it is lost, a file over it breaks every user of it.
        Planted{"null_device",
                [](const std::string& path, const std::string&) { mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)); }}),
    [](const ::testing::TestParamInfo<Planted>& info) { return std::string(info.param.label); });

// The new file's mode is what the umask leaves, as with fopen.
TEST_F(Snapshot_Planted, TheNewFileHonoursTheUmask) {
    inst->fill(0x1F00);
    for (const mode_t mask : {mode_t(077), mode_t(022)}) {
        SCOPED_TRACE(mask);
        const mode_t saved = umask(mask);
        const bool written = app->engine->snapshot(0, "");
        umask(saved);
        ASSERT_TRUE(written);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    }
}

// Every name the folder takes works: the temporary name is no longer than the path's own.
TEST_F(Snapshot_Planted, NamesUpToTheLongestAFolderTakesWork) {
    inst->fill(0x1F00);
    for (size_t length = NAME_MAX - 6; length <= NAME_MAX; ++length) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        path = folder + "/" + name;
        setenv(Lumadeck_Instance::SNAPSHOT_PATH_ENV, path.c_str(), 1);
        EXPECT_TRUE(app->engine->snapshot(0, ""));
        expect_snapshot_at_path();
        EXPECT_EQ(entries(), std::vector<std::string>{name}) << "a new file was left behind";
        std::remove(path.c_str());
    }
    EXPECT_EQ(app->out.at("err"), std::vector<std::string>{});
}

// A host killed in the middle of a snapshot leaves no file of it behind.
// The child is killed by the system as its writing passes a size limit,
// always in the middle of the frame's text.
TEST_F(Snapshot_Planted, AHostKilledWhileWritingLeavesNoFileBehind) {
    inst->fill(0x1F00);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit no_core{0, 0}, small_files{65536, 65536};
        setrlimit(RLIMIT_CORE, &no_core);
        setrlimit(RLIMIT_FSIZE, &small_files);
        app->engine->snapshot(0, "");
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child finished its snapshot";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(entries(), std::vector<std::string>{}) << "a new file was left behind";
}

TEST_F(Snapshot, IntoAMatrixAsAlphaRedGreenBlue) {
    uint8_t* buf = inst->get_display_buf(Mode::Matrix, 0);
    put_pixel(buf, 0, 0, 0xFFFF);
    put_pixel(buf, 1, 0, 0x001F);
    put_pixel(buf, 2, 0, 0x2210);
    put_pixel(buf, 959, 159, 0xF800);
    Named_Matrix m("snap", "char", 4, W, H);
    std::memset(m.data(), 7, size_t(m.size()));
    EXPECT_TRUE(app->engine->snapshot(0, "snap"));
    EXPECT_EQ(at(m, 0, 0), (Argb{255, 255, 255, 255}));
    EXPECT_EQ(at(m, 1, 0), (Argb{255, 255, 0, 0}));
    EXPECT_EQ(at(m, 2, 0), (Argb{255, 131, 64, 32}));
    EXPECT_EQ(at(m, 959, 159), (Argb{255, 0, 0, 255}));
    EXPECT_EQ(at(m, 3, 0), (Argb{255, 0, 0, 0}));
}

TEST_F(Snapshot, NameChoosesTheSource) {
    inst->mode(Mode::Text, false);
    put_pixel(inst->get_display_buf(Mode::Text, 0), 0, 0, 0x001F);  // A
    ASSERT_FALSE(inst->update(Lumadeck_Instance::LOCK));
    put_pixel(inst->get_display_buf(Mode::Text, 1), 0, 0, 0xF800);  // B, drawn under the lock
    struct Case {
        const char* name;
        Argb expected;
    } cases[] = {
        {"plain", {255, 0, 0, 255}},  // the current buffer: B
        {"Zother", {255, 255, 0, 0}},  // the buffer that is not current: A
        {"ZP", {255, 255, 0, 0}},      // Z before P
        // What the sharing library shows: without one, a zeroed frame unmasked (E7 F3 ...).
        {"Pshared", {255, 57, 125, 246}},
    };
    for (const Case& c : cases) {
        Named_Matrix m(c.name, "char", 4, W, H);
        EXPECT_TRUE(app->engine->snapshot(0, c.name)) << c.name;
        EXPECT_EQ(at(m, 0, 0), c.expected) << c.name;
    }
    EXPECT_EQ(app->out.count("info", "Use other buffer"), 2);
    EXPECT_EQ(app->out.count("trace", "Use P2 renderd buffer2"), 1);
}

TEST_F(Snapshot, WhileTheMenuShowsItCopiesTheMenu) {
    manager->show_menu(true);
    Lumadeck_Instance* menu = manager->menu();
    ASSERT_NE(menu, nullptr);
    put_pixel(menu->get_display_buf_to_render(Lumadeck_Instance::OWN_MODE, Lumadeck_Instance::CURRENT_BUFFER, false),
              5, 5, 0x001F);
    Named_Matrix m("menu_snap", "char", 4, W, H);
    EXPECT_TRUE(app->engine->snapshot(0, "menu_snap"));
    EXPECT_EQ(at(m, 5, 5), (Argb{255, 255, 0, 0}));
    manager->show_menu(false);
}

struct Snapshot_Refusal {
    const char* label;
    const char* type;
    long planes, w, h;
    const char* error;
};

class Snapshot_Refusals : public Snapshot, public ::testing::WithParamInterface<Snapshot_Refusal> {};

TEST_P(Snapshot_Refusals, ErrorLineNothingWrittenLockRestored) {
    const Snapshot_Refusal& c = GetParam();
    Named_Matrix m("s", c.type, c.planes, c.w, c.h);
    std::memset(m.data(), 9, size_t(m.size()));
    m.set_lock(0);
    EXPECT_FALSE(app->engine->snapshot(0, "s"));
    EXPECT_EQ(app->out.at("err"), std::vector<std::string>{c.error});
    EXPECT_EQ(m.set_lock(0), 0);
    EXPECT_EQ(m.data()[0], 9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Snapshot_Refusals,
    ::testing::Values(Snapshot_Refusal{"small", "char", 4, 640, 120, "snapshot: Unsupported matrix size: s 640x120"},
                      Snapshot_Refusal{"taller", "char", 4, 960, 161, "snapshot: Unsupported matrix size: s 960x161"},
                      Snapshot_Refusal{"three_planes", "char", 3, W, H, "snapshot: Unsupported plane count: s 3"},
                      Snapshot_Refusal{"long_cells", "long", 4, W, H, "snapshot: Unsupported matrix type: s long"}),
    [](const ::testing::TestParamInfo<Snapshot_Refusal>& info) { return std::string(info.param.label); });

TEST_F(Snapshot, MissingMatrixGivesNoCopyAndNoError) {
    EXPECT_FALSE(app->engine->snapshot(0, "no_such_matrix"));
    EXPECT_EQ(app->out.at("err"), std::vector<std::string>{});
}

}  // namespace
