/*
 * Turns a Push 1 display sysex list into a command, a row and, for write-line, its text blocks.
 * The constructor checks the four header bytes, then matches the command bytes at index 5;
 * read_blocks splits what follows index 8 into blocks of 17.
 */
#include "push1/Push1_Sysex.h"

#include <climits>
#include <utility>

#include "AtomList.h"

const std::vector<int> PUSH1_SYSEX_START = {Push1_Layout::SYSEX_START, 0x47, 0x7F, 0x15};
const std::vector<int> PUSH1_SYSEX_CLEAR = {0x00, 0x00, Push1_Layout::SYSEX_END};
const std::vector<int> PUSH1_SYSEX_WRITE = {0x00, 0x45, 0x00};

namespace {

constexpr int COMMAND_AT = 5;
constexpr int ROW_AT = 4;

}  // namespace

Push1_Sysex::Push1_Sysex(const AtomList& list) {
    if (!list.compare(0, PUSH1_SYSEX_START)) return;
    // Both commands reach past the fifth byte: a shorter list has none.
    if (list.size() <= COMMAND_AT) {
        command = Command::Unknown;
        return;
    }
    // Index 4 holds the line for clear-line and 24 plus the line for write-line.
    const t_atom_long fifth = atom_getlong(&list.argv()[ROW_AT]);
    if (list.compare(COMMAND_AT, PUSH1_SYSEX_CLEAR)) {
        command = Command::ClearLine;
        row = fifth;
    } else if (list.compare(COMMAND_AT, PUSH1_SYSEX_WRITE)) {
        command = Command::WriteLine;
        // Saturated: any fifth byte gives a row, and only 24 to 27 a valid one.
        row = fifth < LONG_MIN + WRITE_LINE_BASE ? LONG_MIN : fifth - WRITE_LINE_BASE;
        read_blocks(list);
    } else {
        command = Command::Unknown;
    }
}

void Push1_Sysex::read_blocks(const AtomList& list) {
    const long count = list.size();
    const atom* av = list.argv();
    for (int b = 0; b < Push1_Layout::BLOCKS; ++b) {
        // Block b starts at 8 + 17b: 8, 25, 42, 59.
        const long start = FIRST_CHAR + long(Push1_Layout::BLOCK_CHARS) * b;
        // Only the low byte counts; a block that would start past the end or at F7 is not added.
        if (start >= count || (atom_getlong(&av[start]) & 0xFF) == Push1_Layout::SYSEX_END) return;
        Block block;
        block.column = b;
        bool ended = false;
        for (int i = 0; i < Push1_Layout::BLOCK_CHARS && start + i < count; ++i) {
            const int code = int(atom_getlong(&av[start + i]) & 0xFF);
            if (code == Push1_Layout::SYSEX_END) {
                ended = true;
                break;
            }
            block.chars.add(static_cast<unsigned char>(code));
        }
        blocks.push_back(std::move(block));
        if (ended) return;
    }
}
