// A Push 1 display sysex message as the object receives it, one atom per
// byte: F0 47 7F 15, then either a write-line command (24 + line, 00 45 00,
// 68 characters in four blocks of 17, F7) or a clear-line command (the
// line, 00 00 F7). Reading it here keeps the drawing apart from the bytes.
#pragma once

#include <string>
#include <vector>

#include "max_host.h"
#include "push1/Push1_Layout.h"
#include "push1/Push1_Text.h"

class AtomList;

extern const std::vector<int> PUSH1_SYSEX_START;
extern const std::vector<int> PUSH1_SYSEX_CLEAR;
extern const std::vector<int> PUSH1_SYSEX_WRITE;

class Push1_Sysex {
public:
    enum class Command { NotDisplay, Unknown, ClearLine, WriteLine };

    static constexpr int FIRST_CHAR = 8;
    static constexpr int WRITE_LINE_BASE = 24;

    struct Block {
        int column = 0;
        Push1_Text chars;  // the text to draw and the control codes to paint
    };

    explicit Push1_Sysex(const AtomList& list);

    bool row_valid() const { return row >= 0 && row < Push1_Layout::LINES; }

    Command command = Command::NotDisplay;
    // The line addressed; outside 0..LINES-1 for a bad fifth byte.
    t_atom_long row = -1;
    // Write line: the blocks present, in order. A block that ends at F7
    // ends the message: the blocks after it are left as they are.
    std::vector<Block> blocks;

private:
    void read_blocks(const AtomList& list);
};
