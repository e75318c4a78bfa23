// The stand-in display process and this process's controller link over a
// shared file they must not or need not wait for: a file whose lock another
// process holds, and a record that a crashed session left behind.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>

#include "Push2_Frame.h"
#include "Shared_Link.h"
#include "Shared_Record.h"

namespace {

using namespace frame_checks;

constexpr uid_t NOBODY = 65534;

// The display process ends as asked, and takes its part of the file with it.
void end_display_process(std::unique_ptr<Child_Process>& display) {
    ASSERT_TRUE(display->signal(SIGTERM));
    EXPECT_EQ(display->wait(std::chrono::seconds(30)), 0) << display->output();
    display.reset();
}

// Another process holds the shared file's lock for the whole test: either
// another account's file, open to all, which is refused before its lock
// matters, or a valid file of ours whose lock a hung loader holds.
struct Locked_Case {
    const char* label;
    bool others_file;
};

void PrintTo(const Locked_Case& c, std::ostream* os) { *os << c.label; }

class Locked_Shared_File : public Shared_Link, public ::testing::WithParamInterface<Locked_Case> {
protected:
    void before_display_process() override {
        held = open(shared_file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(held, 0);
        ASSERT_EQ(posix_fallocate(held, 0, sizeof(shared_state)), 0);
        if (GetParam().others_file) {
            fchmod(held, 0666);
            if (fchown(held, NOBODY, NOBODY) != 0) GTEST_SKIP() << "cannot make another account's file";
        }
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        ASSERT_EQ(fstat(held, &planted), 0);
    }
    void TearDown() override {
        Shared_Link::TearDown();
        if (held >= 0) close(held);
    }

    int held = -1;
    struct stat planted {};
};

TEST_P(Locked_Shared_File, DisplayProcessShowsItsPictureAndTheLinkTakesTheControllerItself) {
    // Frames arrived at all: the display process did not hang at load.
    EXPECT_TRUE(shows_daw(later(1)));
    end_display_process(display);

    // The controller is plugged in anew, free of the ended process's claim.
    sim.unplug();
    sim.add_controller();
    ASSERT_TRUE(link->is_custom());
    ASSERT_NO_FATAL_FAILURE(expect_link_takes_the_controller());
    out.clear();
    link->dump();
    const std::vector<std::string> info = out.at("info");
    EXPECT_NE(std::find(info.begin(), info.end(), "libusb_zem_get_state: no shared record"), info.end());
    EXPECT_TRUE(link->close());
    link.reset();

    struct stat after;
    ASSERT_EQ(stat(shared_file.c_str(), &after), 0) << "the file was removed";
    EXPECT_EQ(after.st_ino, planted.st_ino);
    EXPECT_EQ(after.st_mode, planted.st_mode);
}

INSTANTIATE_TEST_SUITE_P(Cases, Locked_Shared_File,
                         ::testing::Values(Locked_Case{"another_accounts_file", true},
                                           Locked_Case{"our_file_held_by_a_hung_loader", false}),
                         [](const ::testing::TestParamInfo<Locked_Case>& info) { return std::string(info.param.label); });

// The record as a session that crashed while an app shared leaves it: the
// app's picture in the render buffers, compositing on, every viewport shown,
// app counts that no live process holds.
class Record_Left_By_A_Crash : public Shared_Display {
protected:
    void before_display_process() override {
        const int fd = open(shared_file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(posix_fallocate(fd, 0, sizeof(shared_state)), 0);
        void* mapped = mmap(nullptr, sizeof(shared_state), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        ASSERT_NE(mapped, MAP_FAILED);
        shared_state& left = *static_cast<shared_state*>(mapped);
        left.num_instances = 3;
        left.use_zem = 1;
        left.push2_opened = 1;
        std::memset(left.render_buf, 0x55, sizeof left.render_buf);
        for (zem_viewport& v : left.viewports) {
            v.x = v.y = v.x_offs = v.y_offs = 0;
            v.w = Push2_Frame::WIDTH;
            v.h = Push2_Frame::HEIGHT;
            v.chroma = Record_Value::NO_CHROMA;
            v.fade = Record_Value::NO_FADE;
            v.show = 1;
        }
        munmap(mapped, sizeof(shared_state));
    }
};

TEST_F(Record_Left_By_A_Crash, TheDisplayProcessAloneShowsItsOwnPictureAndRemovesTheFileAsItEnds) {
    for (int frame = 0; frame < 5; ++frame) EXPECT_TRUE(shows_daw(later(1))) << "frame " << frame;
    end_display_process(display);
    struct stat st;
    EXPECT_NE(stat(shared_file.c_str(), &st), 0) << "the last live loader left the file behind";
}

}  // namespace
