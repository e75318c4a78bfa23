// Ending the DAW's display process. These tests start and end processes
// named like it, so they run alone (RUN_SERIAL): no other test may own one.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

#include "Named_Process.h"
#include "Process_Table.h"
#include "Util.h"

namespace {

constexpr const char* DISPLAY_PROCESS = "Push2DisplayProcess";

TEST(KillDisplayProcessTest, NoneRunningGivesFalse) {
    ASSERT_TRUE(Process_Table::find(DISPLAY_PROCESS).empty()) << "a display process is running on this machine";
    EXPECT_FALSE(Util::kill_live_p2_process());
}

TEST(KillDisplayProcessTest, OnlyTheExactNameIsEnded) {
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
    Named_Process stubborn(DISPLAY_PROCESS, true);
    ASSERT_TRUE(stubborn.started());
    EXPECT_TRUE(Util::kill_live_p2_process());
    EXPECT_EQ(stubborn.reap_signal(), SIGKILL);
}

}  // namespace
