// Ending the DAW's display process. The call ends any process of that name
// it can see, so each test runs in a PID namespace of its own, where it sees
// only the processes it starts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Named_Process.h"
#include "Private_Pids.h"
#include "platform/Process_Table.h"
#include "platform/Util.h"
#include "host_driver.h"

namespace {

constexpr const char* DISPLAY_PROCESS = "Push2DisplayProcess";

TEST(KillDisplayProcessTest, NoneRunningGivesFalse) {
    if (!Private_Pids::inside()) return Private_Pids::run_inside();
    ASSERT_TRUE(Process_Table::find(DISPLAY_PROCESS).empty()) << "a display process is running in the namespace";
    EXPECT_FALSE(Util::kill_live_p2_process());
}

// One of another program, started outside the test's namespace, is not reached.
TEST(KillDisplayProcessTest, AnotherProgramsDisplayProcessIsNotReached) {
    if (!Private_Pids::inside()) {
        Named_Process theirs(DISPLAY_PROCESS);
        ASSERT_TRUE(theirs.started());
        Private_Pids::run_inside();
        EXPECT_TRUE(theirs.is_running());
        return;
    }
    EXPECT_FALSE(Util::kill_live_p2_process());
}

TEST(KillDisplayProcessTest, OnlyTheExactNameIsEnded) {
    if (!Private_Pids::inside()) return Private_Pids::run_inside();
    struct Case {
        const char* name;
        bool ended;
    };
    const Case cases[] = {
        {"Push2DisplayProcess", true},
        {"push2displayprocess", false},
        {"Push2DisplayProcess2", false},  // the same 15-byte command name
        {"Push2DisplayPro", false},       // exactly the command name, not the program
        {"Push2DisplayProcess.exe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Named_Process p(c.name);
        ASSERT_TRUE(p.started());
        EXPECT_EQ(Util::kill_live_p2_process(), c.ended);
        EXPECT_EQ(p.is_running(), !c.ended);
        if (c.ended) {
            EXPECT_EQ(p.reap_signal(), SIGTERM);
        }
    }
}

TEST(KillDisplayProcessTest, OfTwoOnlyOneIsEndedPerCall) {
    if (!Private_Pids::inside()) return Private_Pids::run_inside();
    Named_Process first(DISPLAY_PROCESS);
    Named_Process second(DISPLAY_PROCESS);
    ASSERT_TRUE(first.started() && second.started());

    EXPECT_TRUE(Util::kill_live_p2_process());
    EXPECT_NE(first.is_running(), second.is_running());

    EXPECT_TRUE(Util::kill_live_p2_process());
    EXPECT_FALSE(first.is_running());
    EXPECT_FALSE(second.is_running());

    EXPECT_FALSE(Util::kill_live_p2_process());
}

// A user that may not signal the tests' processes.
constexpr uid_t NOBODY = 65534;

// The console lines that tell of a failed end, counted in the child.
void count_kill_failures(void* count, t_object*, int is_error, const char* text) {
    if (is_error && std::strncmp(text, "Cannot kill Live display process: ", 34) == 0) ++*static_cast<int*>(count);
}

// What kill_live_p2_process answers to a caller without the right to end
// the process: the exit status of a child that runs it as another user,
// 1 for true plus 2 when exactly one failure line was posted; -1 when the
// child could not change its user.
int kill_as_nobody() {
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(100);
        int failures = 0;
        host_set_console_sink(count_kill_failures, &failures);
        const bool found = Util::kill_live_p2_process();
        _exit((found ? 1 : 0) | (failures == 1 ? 2 : 0));
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 100 ? -1 : WEXITSTATUS(status);
}

// Found but not ended: the failure is posted and the process counts as
// found, so that its caller does not also report it missing.
TEST(KillDisplayProcessTest, ProcessThatCannotBeEndedCountsAsFound) {
    if (!Private_Pids::inside()) return Private_Pids::run_inside();
    Named_Process guarded(DISPLAY_PROCESS);
    ASSERT_TRUE(guarded.started());
    const int result = kill_as_nobody();
    if (result < 0) GTEST_SKIP() << "needs root to run a child as another user";
    EXPECT_EQ(result, 1 | 2);
    EXPECT_TRUE(guarded.is_running());
}

TEST(KillDisplayProcessTest, ProcessIgnoringTermIsKilled) {
    if (!Private_Pids::inside()) return Private_Pids::run_inside();
    Named_Process stubborn(DISPLAY_PROCESS, true);
    ASSERT_TRUE(stubborn.started());
    EXPECT_TRUE(Util::kill_live_p2_process());
    EXPECT_EQ(stubborn.reap_signal(), SIGKILL);
}

}  // namespace
