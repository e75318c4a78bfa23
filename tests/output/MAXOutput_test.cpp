/*
 * Tests MAXOutput's log levels, debug and trace flags, line cutting, file logging and outlet
 * messages against a Host_Recorder that captures what reaches the host. Each test gets a temporary
 * HOME, an Outlet_Box whose outlets the output sends on, and the recorder; sent() and console()
 * flatten its records into strings that compare directly. The file log is read back from log.txt
 * under the temporary HOME, where each output is expected to write its banner first and then one
 * line per message. Tests that need an output in its first state build their own MAXOutput on the
 * same box.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "AtomList.h"
#include "Host_Recorder.h"
#include "MAXEnv.h"
#include "MAXOutput.h"
#include "Outlet_Box.h"

namespace {

// Outlet indexes given to every MAXOutput here: the level table expects info, warn and err on
// outlet 3, and debug and trace on outlet 2.
constexpr int info_outlet = 3;
constexpr int trace_outlet = 2;
// Expected as the first line each output writes into the log file.
constexpr const char* banner = "ZEM test banner";

// Points HOME at a fresh directory for the test and puts HOME back after.
class Temp_Home {
public:
    // had_home keeps an unset HOME apart from an empty one, so the destructor can put back exactly
    // what it found.
    Temp_Home() {
        const char* old = std::getenv("HOME");
        had_home = old != nullptr;
        if (old) old_home = old;
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array and not a
        // string literal.
        char dir_template[] = "/tmp/zem_output_XXXXXX";
        dir = mkdtemp(dir_template);
        setenv("HOME", dir.c_str(), 1);
    }
    // The log goes first because rmdir removes only an empty directory.
    ~Temp_Home() {
        std::remove(log().c_str());
        rmdir(dir.c_str());
        if (had_home) setenv("HOME", old_home.c_str(), 1);
        else unsetenv("HOME");
    }
    std::string log() const { return dir + "/log.txt"; }
    // A missing file gives an empty vector, since the stream fails before the first getline.
    std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        std::ifstream in(log());
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    bool log_exists() const { return access(log().c_str(), F_OK) == 0; }

private:
    bool had_home = false;
    std::string old_home;
    std::string dir;
};

// Members are built in declaration order, so HOME already names the temporary directory and the
// box's outlets exist when out is constructed.
class MAXOutputTest : public ::testing::Test {
protected:
    Temp_Home home;
    Outlet_Box box;
    Host_Recorder rec;
    MAXOutput out{box.outlets(), "test", info_outlet, trace_outlet, banner};

    std::vector<std::string> sent() const {
        std::vector<std::string> texts;
        // Each message becomes "outlet: text", for example "3: info still sent".
        for (const auto& m : rec.messages()) texts.push_back(std::to_string(m.outlet) + ": " + m.text);
        return texts;
    }
    std::vector<std::string> console() const {
        std::vector<std::string> texts;
        for (const auto& l : rec.lines()) texts.push_back((l.is_error ? "error: " : "post: ") + l.text);
        return texts;
    }
};

struct Level {
    const char* name;
    std::function<void(MAXOutput&)> emit;  // emits "disk 3"
    std::function<void(MAXOutput&, bool)> flag;  // null: always produced
    long outlet;
    const char* selector;
    const char* console;  // the error line, or null
};

// Each level runs once with its flag off and once with it on; levels that have no flag run only
// with it on.
TEST_F(MAXOutputTest, EachLevelWithItsFlagOffAndOn) {
    const Level levels[] = {
        {"info", [](MAXOutput& o) { o.info("disk %d", 3); }, nullptr, info_outlet, "info", nullptr},
        {"warn", [](MAXOutput& o) { o.warn("disk %d", 3); }, nullptr, info_outlet, "warn", "WARN: disk 3"},
        {"err", [](MAXOutput& o) { o.err("disk %d", 3); }, nullptr, info_outlet, "error", "ERROR: disk 3"},
        {"debug", [](MAXOutput& o) { o.debug("disk %d", 3); }, [](MAXOutput& o, bool on) { o.set_debug(on); },
         trace_outlet, "debug", nullptr},
        {"trace", [](MAXOutput& o) { o.trace("disk %d", 3); }, [](MAXOutput& o, bool on) { o.set_trace(on); },
         trace_outlet, "trace", nullptr},
    };
    for (const Level& level : levels) {
        for (bool on : {false, true}) {
            // Levels without a flag are always produced, so they have no off case.
            if (!level.flag && !on) continue;
            // A fresh output for each run, because the banner and the "Logging to:" line come only
            // once per output.
            MAXOutput o(box.outlets(), "test", info_outlet, trace_outlet, banner);
            if (level.flag) level.flag(o, on);
            o.set_log_to_file(true, true);
            // Cleared after setup, so only what the single emit produced is checked.
            rec.clear();
            level.emit(o);
            SCOPED_TRACE(std::string(level.name) + (on ? " on" : " off"));
            if (!on) {
                EXPECT_TRUE(rec.messages().empty());
                EXPECT_TRUE(rec.lines().empty());
                // With the flag off, not even the log file is created.
                EXPECT_FALSE(home.log_exists());
                continue;
            }
            auto msgs = rec.messages();
            ASSERT_EQ(msgs.size(), 1u);
            EXPECT_EQ(msgs[0].object, box.object());
            EXPECT_EQ(msgs[0].outlet, level.outlet);
            EXPECT_EQ(msgs[0].selector, level.selector);
            ASSERT_EQ(msgs[0].atoms.size(), 1u);
            // The whole formatted text travels as one symbol atom.
            EXPECT_EQ(msgs[0].atoms[0].a_type, A_SYM);
            EXPECT_EQ(msgs[0].args, "disk 3");
            std::vector<std::string> expected_console;
            // warn and err post their error line before the "Logging to:" line, and the order is
            // compared.
            if (level.console) expected_console.push_back(std::string("error: ") + level.console);
            expected_console.push_back("post: Logging to: " + home.log() + "\n");
            EXPECT_EQ(console(), expected_console);
            EXPECT_EQ(home.log_lines(), (std::vector<std::string>{banner, "disk 3"}));
            // Removed so that the next run's off case finds no file and its on case starts again
            // with the banner.
            std::remove(home.log().c_str());
        }
    }
}

TEST_F(MAXOutputTest, QueriesFollowTheFlags) {
    EXPECT_FALSE(out.is_debug());
    EXPECT_FALSE(out.is_trace());
    out.set_debug(true);
    EXPECT_TRUE(out.is_debug());
    EXPECT_FALSE(out.is_trace());
    out.set_trace(true);
    out.set_debug(false);
    EXPECT_FALSE(out.is_debug());
    EXPECT_TRUE(out.is_trace());
}

// The outlet and the file keep 255 bytes of the 300, while the console line keeps 249 so that with
// the 6 bytes of "WARN: " it is also 255 long.
TEST_F(MAXOutputTest, LongLinesAreCutTo255Characters) {
    std::string line(300, 'x');
    out.set_log_to_file(true, true);
    out.warn("%s", line.c_str());
    auto msgs = rec.messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].args, line.substr(0, 255));
    EXPECT_EQ(rec.lines()[0].text, "WARN: " + line.substr(0, 249));
    EXPECT_EQ(home.log_lines().at(1), line.substr(0, 255));
}

// A cut never keeps half of a UTF-8 character (cell texts in a dump's
// rows, names): the line ends before the character the buffer cannot hold.
TEST_F(MAXOutputTest, LongLinesAreCutAtACharacterBoundary) {
    struct Case {
        const char* what;
        std::string line;
        size_t kept;          // bytes of the line on the outlet and in the file
        size_t console_kept;  // bytes of the line after the console's "WARN: "
    };
    const std::string e_acute = "\xC3\xA9", euro = "\xE2\x82\xAC", face = "\xF0\x9F\x98\x80";
    // Worked cuts: 254 x plus a two-byte character makes 256 bytes, so the character is dropped
    // and 254 remain; 251 x plus a four-byte character ends exactly at 255, so it stays and only
    // the y goes; in the last case the console's 249-byte budget falls inside the character after
    // 248 x, so the console keeps 248 while the outlet keeps 248 + 2 + 5 = 255.
    const std::vector<Case> cases = {
        {"two bytes across the end", std::string(254, 'x') + e_acute, 254, 249},
        {"three bytes across the end", std::string(253, 'x') + euro + "y", 253, 249},
        {"four bytes across the end", std::string(252, 'x') + face, 252, 249},
        {"four bytes ending at the end", std::string(251, 'x') + face + "y", 255, 249},
        {"two bytes across the console's end", std::string(248, 'x') + e_acute + std::string(10, 'y'), 255, 248},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec.clear();
        std::remove(home.log().c_str());
        MAXOutput o(box.outlets(), "test", info_outlet, trace_outlet, banner);
        o.set_log_to_file(true, true);
        o.warn("%s", c.line.c_str());
        ASSERT_EQ(rec.messages().size(), 1u);
        EXPECT_EQ(rec.messages()[0].args, c.line.substr(0, c.kept));
        EXPECT_EQ(home.log_lines().at(1), c.line.substr(0, c.kept));
        EXPECT_EQ(rec.lines().at(0).text, "WARN: " + c.line.substr(0, c.console_kept));
    }
}

// The text goes in as an argument to "%s", so its conversion specifiers must come out unchanged
// everywhere and never be expanded.
TEST_F(MAXOutputTest, FormatLookingTextIsPrintedVerbatim) {
    const char* text = "%s %n %d";
    out.set_log_to_file(true, true);
    out.err("%s", text);
    EXPECT_EQ(rec.messages().at(0).args, text);
    EXPECT_EQ(rec.lines().at(0).text, std::string("ERROR: ") + text);
    EXPECT_EQ(home.log_lines().at(1), text);
}

// Turning file logging off and on again neither repeats the banner nor posts a second "Logging
// to:" line; a second output appends its own banner to the same file.
TEST_F(MAXOutputTest, BannerIsWrittenOncePerOutput) {
    out.set_log_to_file(true, true);
    out.info("a");
    out.info("b");
    out.set_log_to_file(false, true);
    out.info("not in the file");
    out.set_log_to_file(true, true);
    out.info("c");
    EXPECT_EQ(home.log_lines(), (std::vector<std::string>{banner, "a", "b", "c"}));
    EXPECT_EQ(rec.count_lines("Logging to: "), 1u);

    MAXOutput other(box.outlets(), "other", info_outlet, trace_outlet, "other banner");
    other.set_log_to_file(true, true);
    other.info("d");
    EXPECT_EQ(home.log_lines(), (std::vector<std::string>{banner, "a", "b", "c", "other banner", "d"}));
    EXPECT_EQ(rec.count_lines("Logging to: "), 2u);
}

// With HOME unset, empty or pointing nowhere, the message still reaches the outlet, and the
// console receives no line at all.
TEST_F(MAXOutputTest, NoUsableHomeSkipsTheFileOnly) {
    out.set_log_to_file(true, true);
    // The cast gives the braced list a single element type, since it mixes nullptr with string
    // literals.
    for (const char* home_dir : {static_cast<const char*>(nullptr), "", "/nonexistent/zem/home"}) {
        if (home_dir) setenv("HOME", home_dir, 1);
        else unsetenv("HOME");
        rec.clear();
        out.info("still sent");
        EXPECT_EQ(sent(), std::vector<std::string>{"3: info still sent"});
        EXPECT_TRUE(rec.lines().empty());
    }
}

struct Mess {
    const char* name;
    std::function<void(MAXOutput&)> send;
    std::vector<std::string> sent;
};

TEST_F(MAXOutputTest, OutputMessFamily) {
    symbol* active = MAXEnv::gensym("active");
    const std::vector<unsigned char> bytes{1, 255};
    // As the expected texts show, AtomList::Ints takes a count before its values: Ints(2, 3, 4)
    // yields 3 4. A list output without its selector goes out as "list", and bytes go out either
    // as separate ints or as one list, depending on the flag.
    const Mess cases[] = {
        {"int", [](MAXOutput& o) { o.output_mess(0, 5); }, {"0: int 5"}},
        {"selector and int", [](MAXOutput& o) { o.output_mess(1, MAXEnv::gensym("master"), 1); }, {"1: master 1"}},
        {"selector and text", [](MAXOutput& o) { o.output_mess(1, MAXEnv::gensym("name"), "a b"); }, {"1: name a b"}},
        {"selector alone", [](MAXOutput& o) { o.output_mess(1, MAXEnv::gensym("name"), nullptr); }, {"1: name"}},
        {"selector and list",
         [](MAXOutput& o) { o.output_mess(0, MAXEnv::gensym("note"), AtomList::Ints(2, 3, 4), 0); },
         {"0: note 3 4"}},
        {"list with its selector",
         [&](MAXOutput& o) { o.output_mess(1, AtomList::Ints(active, 2, 1, 2), true); }, {"1: active 1 2"}},
        {"list without selector",
         [&](MAXOutput& o) { o.output_mess(1, AtomList::Ints(active, 2, 1, 2), false); }, {"1: list 1 2"}},
        {"empty list", [](MAXOutput& o) { o.output_mess(0, AtomList(), false); }, {"0: list"}},
        {"list that has no selector", [](MAXOutput& o) { o.output_mess(0, AtomList::Ints(1, 7), true); },
         {"0: list 7"}},
        {"bytes one by one", [&](MAXOutput& o) { o.output_mess(0, bytes, true); }, {"0: int 1", "0: int 255"}},
        {"bytes as a list", [&](MAXOutput& o) { o.output_mess(0, bytes, false); }, {"0: list 1 255"}},
    };
    // Each case starts from a cleared recorder, and its name appears in the failure message.
    for (const Mess& c : cases) {
        rec.clear();
        c.send(out);
        EXPECT_EQ(sent(), c.sent) << c.name;
    }
}

}  // namespace
