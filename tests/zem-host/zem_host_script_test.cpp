// zem-host as a user runs it: scripts in, printed lines and exit code out.
#include <gtest/gtest.h>

#include <vector>

#include "Png_Writer.h"
#include "Tool_Run.h"

namespace {

using Lines = std::vector<std::string>;

// The line the test plug-in posts on loading, at the host version the tool gives by default.
const std::string LOADED = "[max] post: zemtest loaded, max 800";

// The lines of the tool's own error reports.
Lines tool_errors(const Tool_Run& run) {
    Lines errors;
    for (const std::string& line : run.lines())
        if (line.rfind("zem-host: ", 0) == 0) errors.push_back(line);
    return errors;
}

TEST(Zem_Host_Script, WordsReadAsTheHostReadsThem) {
    struct Row {
        const char* words;
        const char* printed;
    };
    // +3 loses its plus sign, .5 gains a leading zero, 1e3 becomes a float; a word that is no
    // number stays a symbol; quotes and backslashes make symbols, printed quoted when they hold
    // spaces, quotes or digits; an unquoted # starts a comment even with a quote open after it.
    const Row rows[] = {
        {"1 -2 +3 3.5 .5 -.5", "1 -2 3 3.5 0.5 -0.5"},
        {"2.0 1e3", "2.0 1000.0"},
        {"abc x#y 1.4.0 inf", "abc x#y 1.4.0 inf"},
        {"\"hello world\" \"12\" \"\"", "\"hello world\" \"12\" \"\""},
        {"a\\ b \\5 \"say \\\"hi\\\"\" back\\\\slash", "\"a b\" \"5\" \"say \\\"hi\\\"\" \"back\\\\slash\""},
        {"\"x\"y z", "xy z"},
        {"last # a comment \"with an open quote", "last"},
        {"\"#tag\" \\#tag", "\"#tag\" \"#tag\""},
    };
    std::string script = "new t zemtest\n";
    for (const Row& row : rows) script += std::string("t echo ") + row.words + "\n";
    Tool_Run run;
    EXPECT_EQ(0, run.run_script(script, {"--virtual"})) << run.out << run.err;
    const Lines lines = run.lines();
    // Rows plus three: the loaded and created posts come before the echoes, the freed post after
    // them.
    ASSERT_EQ(std::size(rows) + 3, lines.size()) << run.out;
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(std::string("[t] out 0: echo ") + rows[i].printed, lines[i + 2]) << rows[i].words;
}

TEST(Zem_Host_Script, EveryLineAndConsoleTextHasItsPlace) {
    Tool_Run run;
    // "t 5" and "send t 2.5" reach the object alike; "inlet N" picks the inlet, and the plug-in's
    // echo answers on the outlet of the same number.
    EXPECT_EQ(0, run.run_script("# a comment line, then a blank one\n"
                                "\n"
                                "new t zemtest a 1 2.5 \"b c\"\n"
                                "t 5\n"
                                "send t 2.5\n"
                                "t 1 2 three\n"
                                "send t inlet 1 echo to the right\n"
                                "t inlet 0 echo to the left\n"
                                "t post all is well\n"
                                "t error oops\n"
                                "t two_lines\n"
                                "echo   done  \"for now\"\n",
                                {"--virtual"}))
        << run.out << run.err;
    const Lines expected = {
        LOADED,
        "[t] post: created: a 1 2.5 b c",
        "[t] out 0: int 5",
        "[t] out 0: float 2.5",
        "[t] out 0: list 1 2 three",
        "[t] out 1: echo to the right",
        "[t] out 0: echo to the left",
        "[t] post: all is well",
        "[t] error (line 10): oops",
        "[t] post: first",
        "[t] post: second",
        "done for now",
        "[t] post: freed",
    };
    EXPECT_EQ(expected, run.lines());
    // Only the object error is counted; no line failed, so the run still exits 0.
    EXPECT_EQ("zem-host: 0 lines failed, 1 object error\n", run.err);
}

TEST(Zem_Host_Script, BadLinesAreNamedAndTheRestRuns) {
    Tool_Run run;
    EXPECT_EQ(3, run.run_script("new t zemtest\n"            // 1
                                "bogus 1 2\n"                // 2
                                "t echo \"open\n"            // 3
                                "send nobody hi\n"           // 4
                                "t nosuchmessage\n"          // 5
                                "new t zemtest\n"            // 6
                                "wait -1\n"                  // 7
                                "sleep soon\n"               // 8
                                "new new zemtest\n"          // 9
                                "new u nosuchclass\n"        // 10
                                "t inlet x echo\n"           // 11
                                "t inlet 1\n"                // 12
                                "free\n"                     // 13
                                "wait 1e300\n"               // 14
                                "sleep 86400001\n"           // 15
                                "wait 86400000\n"            // 16: a day is the most
                                "t echo still running\n",    // 17
                                {"--virtual"}));
    const Lines expected = {
        "zem-host: line 2: unknown command or object \"bogus\"",
        "zem-host: line 3: unterminated quote",
        "zem-host: line 4: send: no object \"nobody\"",
        "zem-host: line 5: send: t did not take \"nosuchmessage\"",
        "zem-host: line 6: new: the name \"t\" is in use",
        "zem-host: line 7: wait: usage: wait MS (a number of milliseconds, 0 or more)",
        "zem-host: line 8: sleep: usage: wait MS (a number of milliseconds, 0 or more)",
        "zem-host: line 9: new: \"new\" cannot name an object",
        "zem-host: line 10: new: cannot create \"nosuchclass\"",
        "zem-host: line 11: send: inlet \"x\" is not a whole number",
        "zem-host: line 12: send: no message for \"t\"",
        "zem-host: line 13: free: usage: free NAME",
        "zem-host: line 14: wait: 1e300 ms is more than a day (86400000 ms)",
        "zem-host: line 15: sleep: 86400001 ms is more than a day (86400000 ms)",
    };
    EXPECT_EQ(expected, tool_errors(run));
    const Lines lines = run.lines();
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "[t] out 0: echo still running")) << run.out;
    // The host prints an error line of its own for lines 5 and 10.
    EXPECT_NE(std::string::npos, run.err.find("zem-host: 14 lines failed, 2 object errors\n")) << run.err;
}

TEST(Zem_Host_Script, VirtualWaitRunsEachTicksDeferredCallsBeforeTheNextTick) {
    Tool_Run run;
    // a comes due at 30 and b at 10; wait 5 reaches neither, and wait 50 passes both, b first.
    EXPECT_EQ(0, run.run_script("new a zemtest\n"
                                "new b zemtest\n"
                                "a later 30\n"
                                "b later 10\n"
                                "echo at 0\n"
                                "wait 5\n"
                                "echo at 5\n"
                                "wait 50\n"
                                "echo at 55\n",
                                {"--virtual"}));
    // Each tick's deferred call comes out right after it, before the other object's tick.
    const Lines expected = {
        LOADED, "[a] post: created: ", "[b] post: created: ", "at 0", "at 5",
        "[b] out 0: tick", "[b] out 0: deferred", "[a] out 0: tick", "[a] out 0: deferred", "at 55",
        // The patch closes: the newest object goes first.
        "[b] post: freed", "[a] post: freed",
    };
    EXPECT_EQ(expected, run.lines());
}

// The error lines an object prints while a line runs (time passing in a
// wait included) carry that line's number; the closing summary counts them.
// Only failed lines decide the exit code.
TEST(Zem_Host_Script, ObjectErrorLinesShowTheirScriptLineAndAreCounted) {
    struct Row {
        const char* script;
        Lines shown;  // these lines of the output, in this order
        int exit_code;
        const char* summary;
    };
    const Row rows[] = {
        {"new t zemtest\nt error oops\nt post fine\nt fail_later 10\nwait 20\n",
         {"[t] error (line 2): oops", "[t] post: fine", "[t] out 0: tick", "[t] error (line 5): late",
          "[t] error (line 5): later"},
         0, "zem-host: 0 lines failed, 3 object errors\n"},
        {"new t zemtest\nt nosuch\n",
         {"[t] error (line 2): zemtest: doesn't understand \"nosuch\"", "zem-host: line 2: send: t did not take \"nosuch\""},
         3, "zem-host: 1 line failed, 1 object error\n"},
        {"new t zemtest\nbogus\nt echo fine\n", {"[t] out 0: echo fine"}, 3, "zem-host: 1 line failed, 0 object errors\n"},
        {"new t zemtest\nt echo fine\n", {"[t] out 0: echo fine"}, 0, ""},
    };
    for (const Row& row : rows) {
        Tool_Run run;
        EXPECT_EQ(row.exit_code, run.run_script(row.script, {"--virtual"})) << row.script;
        Lines shown;
        for (const std::string& line : run.lines())
            if (std::find(row.shown.begin(), row.shown.end(), line) != row.shown.end()) shown.push_back(line);
        EXPECT_EQ(row.shown, shown) << run.out;
        EXPECT_EQ(row.summary, run.err) << row.script;
    }
}

// Lines a plug-in writes without naming its object show under the name of
// the object whose making, message, clock, deferred call or freeing wrote
// them, so that two objects of one class can be told apart; in real time
// too, where clocks run while the tool waits.
TEST(Zem_Host_Script, LinesWithoutObjectShowUnderTheObjectThatWroteThem) {
    // With anonymous first, the plug-in names no object on any of its console lines.
    const std::string script = "new a zemtest anonymous\n"  // 1
                               "new b zemtest anonymous\n"  // 2
                               "a error oops\n"             // 3
                               "b fail_later 10\n"          // 4
                               "wait 40\n"                  // 5
                               "a two_lines\n"              // 6
                               "free a\n";                  // 7
    const Lines expected = {
        LOADED,
        "[a] post: created: anonymous",
        "[b] post: created: anonymous",
        "[a] error (line 3): oops",
        "[b] out 0: tick",
        "[b] error (line 5): late",
        "[b] out 0: deferred",
        "[b] error (line 5): later",
        "[a] post: first",
        "[a] post: second",
        "[a] post: freed",
        "[b] post: freed",
    };
    // One script and one expected output in both time modes; in real time wait 40 leaves room for
    // the clock due at 10.
    for (const bool virtual_time : {true, false}) {
        SCOPED_TRACE(virtual_time ? "virtual time" : "real time");
        Tool_Run run;
        EXPECT_EQ(0, run.run_script(script, virtual_time ? std::vector<std::string>{"--virtual"}
                                                         : std::vector<std::string>{}))
            << run.out << run.err;
        EXPECT_EQ(expected, run.lines());
        // Three object errors: oops, late and later.
        EXPECT_EQ("zem-host: 0 lines failed, 3 object errors\n", run.err);
    }
}

TEST(Zem_Host_Script, ByteOrderMarkBeforeTheFirstLineIsSkipped) {
    // The UTF-8 byte order mark: only the copy at the very start of the input is dropped, the one
    // inside the echo word stays in the output.
    const std::string mark = "\xEF\xBB\xBF";
    const std::string script = mark + "new t zemtest\nt echo " + mark + "kept\n";
    const Lines expected = {LOADED, "[t] post: created: ", "[t] out 0: echo " + mark + "kept", "[t] post: freed"};
    Tool_Run file;
    EXPECT_EQ(0, file.run_script(script, {"--virtual"})) << file.out;
    EXPECT_EQ(expected, file.lines());
    Tool_Run input;
    // The same check with the script on standard input and no script path.
    EXPECT_EQ(0, input.run({"--plugin", TEST_PLUGIN_PATH, "--virtual"}, script)) << input.out;
    EXPECT_EQ(expected, input.lines());
}

TEST(Zem_Host_Script, RealTimeWaitRunsClocksAndDeferredCalls) {
    Tool_Run run;
    EXPECT_EQ(0, run.run_script("new a zemtest\n"
                                "a later 10\n"
                                "echo armed\n"
                                "wait 40\n"
                                "echo waited\n"));
    // No --virtual: the clock due at 10 and its deferred call run during the real 40 ms wait,
    // before the next line.
    const Lines expected = {LOADED, "[a] post: created: ", "armed", "[a] out 0: tick", "[a] out 0: deferred",
                            "waited", "[a] post: freed"};
    EXPECT_EQ(expected, run.lines());
}

TEST(Zem_Host_Script, FreedObjectIsGoneAndItsClockDoesNotRun) {
    Tool_Run run;
    EXPECT_EQ(3, run.run_script("new a zemtest\n"
                                "a later 10\n"
                                "free a\n"
                                "wait 20\n"
                                "a echo x\n",
                                {"--virtual"}));
    const Lines expected = {LOADED, "[a] post: created: ", "[a] post: freed",
                            "zem-host: line 5: unknown command or object \"a\""};
    EXPECT_EQ(expected, run.lines());
}

// A picture with one coloured pixel, written as an RGB PNG (no alpha).
void write_picture(const std::string& path, int width, int height, int x, int y) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3, 0);
    // All black but one pixel of 200, 100, 50 at x, y; a void function is needed for ASSERT_TRUE.
    uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    p[0] = 200, p[1] = 100, p[2] = 50;
    ASSERT_TRUE(Png_Writer::write_rgb(path, rgb.data(), width, height));
}

TEST(Zem_Host_Script, PngFillsANamedMatrixThePlugInFinds) {
    Tool_Run run;
    write_picture(run.dir() + "/one.png", 960, 160, 10, 20);
    write_picture(run.dir() + "/two.png", 960, 160, 959, 159);
    write_picture(run.dir() + "/small.png", 10, 10, 0, 0);
    // Relative png paths are read from the script's folder, as the error for small.png shows;
    // two.png is given with its full path.
    EXPECT_EQ(3, run.run_script("new t zemtest\n"
                                "png pic one.png\n"
                                "t pixel pic 10 20\n"
                                "t pixel pic 11 20\n"
                                "png pic " + run.dir() + "/two.png\n"
                                "t pixel pic 959 159\n"
                                "t pixel pic 10 20\n"
                                "png pic small.png\n"
                                "png other missing.png\n"
                                "t pixel pic 959 159\n",
                                {"--virtual"}));
    const Lines lines = run.lines();
    // Ten lines: loaded, created, four pixel answers, two png errors, one more pixel answer,
    // freed.
    ASSERT_EQ(10u, lines.size()) << run.out;
    // The answer lists the cell's four planes with 255 first, then the picture's 200, 100, 50.
    EXPECT_EQ("[t] out 0: pixel pic 255 200 100 50", lines[2]);
    EXPECT_EQ("[t] out 0: pixel pic 255 0 0 0", lines[3]);
    EXPECT_EQ("[t] out 0: pixel pic 255 200 100 50", lines[4]);
    // Loading two.png replaced the whole matrix, so the pixel one.png lit is black again.
    EXPECT_EQ("[t] out 0: pixel pic 255 0 0 0", lines[5]);
    EXPECT_EQ("zem-host: line 8: png: " + run.dir() + "/small.png: picture is 10 x 10, the display is 960 x 160",
              lines[6]);
    // Only the start is compared; the rest is the system's reason for not reading the file.
    EXPECT_EQ(0u, lines[7].rfind("zem-host: line 9: png: " + run.dir() + "/missing.png: ", 0)) << lines[7];
    // A refused picture leaves the matrix as it was.
    EXPECT_EQ("[t] out 0: pixel pic 255 200 100 50", lines[8]);
}

TEST(Zem_Host_Script, ScriptFromStandardInput) {
    // No script argument and a lone - both read the script from standard input.
    for (const Lines& script_args : {Lines{}, Lines{"-"}}) {
        Tool_Run run;
        Lines args = {"--plugin", TEST_PLUGIN_PATH, "--virtual"};
        args.insert(args.end(), script_args.begin(), script_args.end());
        EXPECT_EQ(0, run.run(args, "new t zemtest\nt echo hi\n"));
        const Lines expected = {LOADED, "[t] post: created: ", "[t] out 0: echo hi", "[t] post: freed"};
        EXPECT_EQ(expected, run.lines());
    }
}

TEST(Zem_Host_Options, ExitCodesAndHostVersion) {
    struct Row {
        Lines args;
        int exit_code;
        const char* first_line;  // of the standard output, when it matters
        const char* error = nullptr;  // the start of the standard error, when it matters
    };
    // --maxversion takes hexadecimal with or without 0x up to FFFF; 10000, -1 and a missing value
    // exit 2, as do an unknown option, --raw without --sim, an unreadable script and two scripts;
    // a plug-in that cannot be loaded exits 1.
    const Row rows[] = {
        {{"--help"}, 0, "usage: zem-host [--plugin PATH] [--virtual] [--sim DIR [--raw]] [--maxversion HEX] [SCRIPT | -]"},
        {{"--plugin", TEST_PLUGIN_PATH}, 0, "[max] post: zemtest loaded, max 800"},
        {{"--plugin", TEST_PLUGIN_PATH, "--maxversion", "0x0700"}, 0, "[max] post: zemtest loaded, max 700"},
        {{"--plugin", TEST_PLUGIN_PATH, "--maxversion", "FFFF"}, 0, "[max] post: zemtest loaded, max ffff"},
        {{"--plugin", TEST_PLUGIN_PATH, "--maxversion", "10000"}, 2, nullptr},
        {{"--plugin", TEST_PLUGIN_PATH, "--maxversion", "-1"}, 2, nullptr},
        {{"--plugin", TEST_PLUGIN_PATH, "--maxversion"}, 2, nullptr},
        {{"--plugin", TEST_PLUGIN_PATH, "--bogus"}, 2, nullptr},
        {{"--plugin", TEST_PLUGIN_PATH, "--raw"}, 2, nullptr},
        {{"--plugin", TEST_PLUGIN_PATH, "/no/such/script"}, 2, nullptr,
         "zem-host: cannot read the script /no/such/script: No such file or directory\n"},
        {{"--plugin", TEST_PLUGIN_PATH, "/"}, 2, nullptr, "zem-host: cannot read the script /: Is a directory\n"},
        {{"--plugin", TEST_PLUGIN_PATH, "a", "b"}, 2, nullptr},
        {{"--plugin", "/no/such/plugin.so"}, 1, nullptr},
    };
    for (const Row& row : rows) {
        std::string shown;
        // The arguments joined with spaces, to name the row in failure messages.
        for (const std::string& a : row.args) shown += a + " ";
        Tool_Run run;
        EXPECT_EQ(row.exit_code, run.run(row.args)) << shown << run.err;
        if (row.first_line) {
            ASSERT_FALSE(run.lines().empty()) << shown;
            EXPECT_EQ(row.first_line, run.lines()[0]) << shown;
        }
        if (row.exit_code != 0) {
            // Whatever the failure, the tool's prefix appears somewhere in its standard error.
            EXPECT_NE(std::string::npos, run.err.find("zem-host: ")) << shown;
        }
        if (row.error) {
            EXPECT_EQ(row.error, run.err) << shown;
        }
    }
}

}  // namespace
