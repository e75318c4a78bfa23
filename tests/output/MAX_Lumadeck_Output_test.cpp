/*
 * Tests MAX_Lumadeck_Output mostly through its IMAX_Lumadeck_Output interface: note and capture
 * leave outlet 0 and overwrite the selector of the list they are given, multi messages leave
 * outlet 1, and log levels use outlets 3 and 2 as MAXOutput does.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AtomList.h"
#include "Host_Recorder.h"
#include "MAXEnv.h"
#include "MAX_Lumadeck_Output.h"
#include "Outlet_Box.h"

namespace {

class AdapterTest : public ::testing::Test {
protected:
    Outlet_Box box;
    Host_Recorder rec;
    MAX_Lumadeck_Output adapter{box.outlets(), "app", 3, 2, "banner"};
    IMAX_Lumadeck_Output& out = adapter;

    std::vector<std::string> sent() const {
        std::vector<std::string> texts;
        for (const auto& m : rec.messages()) texts.push_back(std::to_string(m.outlet) + ": " + m.text);
        return texts;
    }
};

TEST_F(AdapterTest, NoteAndCaptureStampTheirSelectorOnTheCallersList) {
    // The "s:" and "i:" prefixes mark the types of the two values: the list carries count and 12
    // under a selector that never reaches the outlet.
    AtomList list = AtomList::Mixed(MAXEnv::gensym("whatever"), 2, "s:count", "i:12");
    out.note(list);
    EXPECT_EQ(list.selector, MAXEnv::gensym("note"));
    out.capture(list);
    EXPECT_EQ(list.selector, MAXEnv::gensym("capture"));
    EXPECT_EQ(sent(), (std::vector<std::string>{"0: note count 12", "0: capture count 12"}));
}

TEST_F(AdapterTest, AppMessagesLeaveOutletOne) {
    out.multi(AtomList::Mixed(MAXEnv::gensym("has_app"), 2, "s:foo", "i:1"));
    out.multi("master", 1);
    out.multi("control_surface", std::string("Push 2"));
    EXPECT_EQ(sent(), (std::vector<std::string>{"1: has_app foo 1", "1: master 1", "1: control_surface Push 2"}));
}

TEST_F(AdapterTest, LogLevelsBehaveAsTheOutputs) {
    out.info("ready");
    out.debug("hidden");
    adapter.set_debug(true);
    out.debug("shown");
    EXPECT_TRUE(out.is_debug());
    EXPECT_EQ(sent(), (std::vector<std::string>{"3: info ready", "2: debug shown"}));
}

// Two adapters that are alive together each post on their own box's object.
TEST_F(AdapterTest, EachAdapterUsesItsOwnObjectsOutlets) {
    Outlet_Box other_box;
    MAX_Lumadeck_Output other(other_box.outlets(), "other", 3, 2, "banner");
    adapter.warn("mine");
    other.info("theirs");
    auto msgs = rec.messages();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].object, box.object());
    EXPECT_EQ(msgs[0].text, "warn mine");
    EXPECT_EQ(msgs[1].object, other_box.object());
    EXPECT_EQ(msgs[1].text, "info theirs");
}

}  // namespace
