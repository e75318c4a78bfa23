// Reading display sysex lists: which command, which row, which blocks.
#include <gtest/gtest.h>

#include <climits>

#include "push1/Push1_Sysex.h"
#include "Sysex_Lists.h"

namespace {

using Command = Push1_Sysex::Command;

// One expected reading of a byte list: its command, its row, and the text of each block in order;
// the row is -1 where the list names no row.
struct Parse_Case {
    const char* what;
    std::vector<long> bytes;
    Command command;
    // For a write, the row is the fifth byte minus 24 (0x19 gives 1, 0x10 gives -8); a clear keeps
    // the byte as it is (0x1C stays 0x1C).
    long row;
    // Only the blocks the characters reach, at most four, each holding 17 characters: 10
    // characters give one block, 34 give two, and anything past 68 is dropped.
    std::vector<std::string> blocks;
};

}  // namespace

TEST(Push1_Sysex_Parse, ListsReadAsTheirCommand) {
    const std::string line = full_line();
    const std::vector<Parse_Case> cases = {
        {"a full line for line 1", write_bytes(0x19, line), Command::WriteLine, 1,
         {line.substr(0, 17), line.substr(17, 17), line.substr(34, 17), line.substr(51, 17)}},
        {"10 characters and F7", write_bytes(0x18, "abcdefghij"), Command::WriteLine, 0, {"abcdefghij"}},
        {"17 characters and F7 leave the next block", write_bytes(0x1B, line.substr(0, 17)), Command::WriteLine, 3,
         {line.substr(0, 17)}},
        {"34 characters and F7", write_bytes(0x1A, line.substr(0, 34)), Command::WriteLine, 2,
         {line.substr(0, 17), line.substr(17, 17)}},
        {"characters cut short without F7", write_bytes(0x18, "abc", false), Command::WriteLine, 0, {"abc"}},
        {"a write without characters", write_bytes(0x18, "", false), Command::WriteLine, 0, {}},
        {"a write with only F7", write_bytes(0x18, ""), Command::WriteLine, 0, {}},
        {"more than 68 characters", write_bytes(0x18, line + "tail"), Command::WriteLine, 0,
         {line.substr(0, 17), line.substr(17, 17), line.substr(34, 17), line.substr(51, 17)}},
        {"control codes and high codes are blanks", write_bytes(0x18, std::string("a\x05" "b\x80" "c\xff", 6)),
         Command::WriteLine, 0, {"a b c "}},
        {"a row from a fifth byte below 24", write_bytes(0x10, "x"), Command::WriteLine, -8, {"x"}},
        {"a row from a fifth byte above 27", write_bytes(0x1C, "x"), Command::WriteLine, 4, {"x"}},
        {"a fifth byte at the bottom of the long range", write_bytes(LONG_MIN, "x"), Command::WriteLine, LONG_MIN,
         {"x"}},
        {"clear line 2", clear_bytes(2), Command::ClearLine, 2, {}},
        {"clear with the row byte 0x1C", clear_bytes(0x1C), Command::ClearLine, 0x1C, {}},
        {"header alone", {0xF0, 0x47, 0x7F, 0x15}, Command::Unknown, -1, {}},
        {"header and row", {0xF0, 0x47, 0x7F, 0x15, 0x18}, Command::Unknown, -1, {}},
        {"a command cut short", {0xF0, 0x47, 0x7F, 0x15, 0x18, 0x00, 0x45}, Command::Unknown, -1, {}},
        {"an unknown command", {0xF0, 0x47, 0x7F, 0x15, 0x18, 0x00, 0x46, 0x00, 'a'}, Command::Unknown, -1, {}},
        {"a wrong header", {0xF0, 0x47, 0x7F, 0x16, 0x18, 0x00, 0x45, 0x00, 'a'}, Command::NotDisplay, -1, {}},
        {"a list shorter than the header", {0xF0, 0x47}, Command::NotDisplay, -1, {}},
        {"no atoms", {}, Command::NotDisplay, -1, {}},
    };
    for (const Parse_Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Push1_Sysex s(byte_list(c.bytes));
        EXPECT_EQ(s.command, c.command);
        EXPECT_EQ(s.row, c.row);
        // Asserted rather than expected, so the loop below never indexes past the end of s.blocks.
        ASSERT_EQ(s.blocks.size(), c.blocks.size());
        for (size_t b = 0; b < c.blocks.size(); ++b) {
            // A block's column is its place in the list, counted from 0.
            EXPECT_EQ(s.blocks[b].column, int(b));
            EXPECT_EQ(s.blocks[b].chars.text(), c.blocks[b]);
        }
    }
}

TEST(Push1_Sysex_Parse, ControlCodesKeepTheirPositions) {
    // Seventeen 'a's fill block 0, so 'b' and code 0x1F start block 1 at positions 0 and 1.
    std::string chars = std::string(17, 'a') + std::string("b\x1f", 2);
    chars[3] = 0x05;
    // The zero byte goes into the std::string after it is built, where it stays a character rather
    // than ending the text.
    chars[0] = 0x00;
    const Push1_Sysex s(byte_list(write_bytes(0x18, chars)));
    ASSERT_EQ(s.blocks.size(), 2u);
    auto codes = [](const Push1_Text& chars) {
        std::vector<int> all;
        // For each position, the control code that stood there, or NO_CODE where a plain character
        // stands.
        for (int i = 0; i < 17; ++i) all.push_back(chars.code(i));
        return all;
    };
    std::vector<int> first(17, Push1_Text::NO_CODE), second(17, Push1_Text::NO_CODE);
    // Codes are numbered within their own block: 0x1F sits at position 18 of the line, which is
    // position 1 of block 1.
    first[0] = 0, first[3] = 5, second[1] = 31;
    EXPECT_EQ(codes(s.blocks[0].chars), first);
    EXPECT_EQ(codes(s.blocks[1].chars), second);
    // The text keeps a blank where the code was, so the block reads "b ".
    EXPECT_EQ(std::string(s.blocks[1].chars.text()), "b ");
}

TEST(Push1_Sysex_Parse, BytesAreTheLowByteOfEachAtom) {
    // 0x141 is 'A' in its low byte; 0x1F7 ends the line like F7.
    const Push1_Sysex s(byte_list({0xF0, 0x47, 0x7F, 0x15, 0x18, 0x00, 0x45, 0x00, 0x141, 0x1F7, 'z'}));
    ASSERT_EQ(s.blocks.size(), 1u);
    // Only the low byte of 0x141 reaches the text; 'z' follows the end byte and is not read.
    EXPECT_EQ(std::string(s.blocks[0].chars.text()), "A");
}
