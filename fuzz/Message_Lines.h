// Input of the message fuzz targets: lines of message text ("text 0 0 hello",
// "prop text fg -1 0 1 0 0 1"), each parsed as the host parses message text
// (atom_setparse) into a selector word and its atoms. Lines end at a newline
// or a zero byte; lines that parse to nothing are passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "AtomList.h"

struct Message_Line {
    std::string selector;
    AtomList args;
};

class Message_Lines {
public:
    // At most max_lines messages, in input order.
    static std::vector<Message_Line> parse(const uint8_t* data, size_t size, size_t max_lines);
};
