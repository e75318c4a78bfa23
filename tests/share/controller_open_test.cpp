// Whether a controller is open through the library, as another process asks
// it: the answer belongs to the live processes that hold one open, so a
// display process that dies without closing, or a second one that opens,
// fails to claim and closes, does not leave a wrong answer behind. Each
// display process here is a child with a loader of its own.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <memory>
#include <vector>

#include "Share_Test_Support.h"
#include "Sharing_Library.h"

namespace {

// A child process that loads the library on the given file and opens a
// controller through it; then closes it on request, or ends without closing.
class Display_Child {
public:
    Display_Child(const std::string& path, uint16_t log_port) {
        int ready[2], orders[2];
        if (pipe(ready) != 0 || pipe(orders) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(orders[1]);
            run(path, log_port, ready[1], orders[0]);
        }
        close(ready[1]);
        close(orders[0]);
        from_child = ready[0];
        to_child = orders[1];
        answered();
    }
    ~Display_Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (from_child >= 0) close(from_child);
        if (to_child >= 0) close(to_child);
    }
    Display_Child(const Display_Child&) = delete;
    Display_Child& operator=(const Display_Child&) = delete;

    bool started() const { return pid > 0 && ok; }
    // Closes the controller as libusb_close does, and waits for it.
    void close_controller() {
        const char order = 'c';
        ok = write(to_child, &order, 1) == 1 && answered();
    }
    // Dies at once, as a crash or SIGKILL leaves a process.
    void die() {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

private:
    [[noreturn]] static void run(const std::string& path, uint16_t log_port, int ready, int orders) {
        Sharing_Library library(log_port);
        const bool loaded = library.load(path.c_str());
        library.device_opened(0, true);
        char order = loaded ? 'o' : 'x';
        (void)!write(ready, &order, 1);
        while (read(orders, &order, 1) == 1) {
            library.device_closed(true);
            (void)!write(ready, &order, 1);
        }
        _exit(0);
    }
    bool answered() {
        char answer = 0;
        ok = read(from_child, &answer, 1) == 1 && answer != 'x';
        return ok;
    }

    pid_t pid = -1;
    int from_child = -1, to_child = -1;
    bool ok = false;
};

struct Step {
    char child;   // 'A' or 'B'
    char action;  // 'o' starts it with a controller open, 'c' closes it, 'k' kills it
};

struct Open_Case {
    const char* label;
    std::vector<Step> steps;
    int open;  // what another process is told afterwards
};

void PrintTo(const Open_Case& c, std::ostream* os) { *os << c.label; }

class ControllerOpen : public ::testing::TestWithParam<Open_Case> {
protected:
    Temp_Dir dir;
    const std::string path = dir.path("zem");
    Udp_Listener log;
};

TEST_P(ControllerOpen, AnotherProcessIsToldWhetherALiveProcessHoldsIt) {
    Sharing_Library asking(log.port());
    ASSERT_TRUE(asking.load(path.c_str()));
    std::map<char, std::unique_ptr<Display_Child>> children;
    for (const Step& step : GetParam().steps) {
        if (step.action == 'o') {
            children[step.child] = std::make_unique<Display_Child>(path, log.port());
            ASSERT_TRUE(children[step.child]->started()) << step.child;
        } else if (step.action == 'c') {
            children[step.child]->close_controller();
            ASSERT_TRUE(children[step.child]->started()) << step.child;
        } else {
            children[step.child]->die();
        }
    }
    EXPECT_EQ(asking.is_push2_open(), GetParam().open);
    // The record's flag, which the plug-in's dump shows, says the same.
    EXPECT_EQ(asking.get_state()->push2_opened, uint32_t(GetParam().open));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControllerOpen,
    ::testing::Values(Open_Case{"held", {{'A', 'o'}}, 1},
                      Open_Case{"closed", {{'A', 'o'}, {'A', 'c'}}, 0},
                      Open_Case{"holder_killed", {{'A', 'o'}, {'A', 'k'}}, 0},
                      Open_Case{"second_opens_and_closes", {{'A', 'o'}, {'B', 'o'}, {'B', 'c'}}, 1},
                      Open_Case{"second_opens_and_dies", {{'A', 'o'}, {'B', 'o'}, {'B', 'k'}}, 1},
                      Open_Case{"first_closes_second_holds", {{'A', 'o'}, {'B', 'o'}, {'A', 'c'}}, 1},
                      Open_Case{"both_gone", {{'A', 'o'}, {'B', 'o'}, {'A', 'k'}, {'B', 'c'}}, 0}),
    [](const ::testing::TestParamInfo<Open_Case>& info) { return std::string(info.param.label); });

}  // namespace
