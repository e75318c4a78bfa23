// Push 1 display sysex lists for the tests, one long atom per byte.
#pragma once

#include <string>
#include <vector>

#include "AtomList.h"

inline AtomList byte_list(const std::vector<long>& bytes) {
    std::vector<atom> av(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) atom_setlong(&av[i], bytes[i]);
    return AtomList(nullptr, short(av.size()), av.data(), false);
}

// F0 47 7F 15, the line byte, 00 45 00, the characters, and F7 when `end`.
inline std::vector<long> write_bytes(long line_byte, const std::string& chars, bool end = true) {
    std::vector<long> bytes = {0xF0, 0x47, 0x7F, 0x15, line_byte, 0x00, 0x45, 0x00};
    for (unsigned char c : chars) bytes.push_back(c);
    if (end) bytes.push_back(0xF7);
    return bytes;
}

inline std::vector<long> clear_bytes(long row) {
    return {0xF0, 0x47, 0x7F, 0x15, row, 0x00, 0x00, 0xF7};
}

// 68 characters, each block different: digits at even positions, at odd
// positions the letter `first` + block number.
inline std::string full_line(char first = 'A') {
    std::string s;
    for (int b = 0; b < 4; ++b)
        for (int i = 0; i < 17; ++i) s += i % 2 ? char(first + b) : char('0' + i % 10);
    return s;
}
