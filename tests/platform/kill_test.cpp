// Ending the DAW's display process. The call ends any process of that name
// it can see, so each test runs in a PID namespace of its own, where it sees
// only the processes it starts.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

#include "Named_Process.h"
#include "Private_Pids.h"
#include "Process_Table.h"
#include "Util.h"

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

TEST(KillDisplayProcessTest, ProcessIgnoringTermIsKilled) {
    if (!Private_Pids::inside()) return Private_Pids::run_inside();
    Named_Process stubborn(DISPLAY_PROCESS, true);
    ASSERT_TRUE(stubborn.started());
    EXPECT_TRUE(Util::kill_live_p2_process());
    EXPECT_EQ(stubborn.reap_signal(), SIGKILL);
}

}  // namespace
