/*
 * Cuts the input at newlines and zero bytes and parses each piece as host message text, keeping
 * the first atom's name as selector and the rest as arguments.
 */
#include "Message_Lines.h"

#include <algorithm>

std::vector<Message_Line> Message_Lines::parse(const uint8_t* data, size_t size, size_t max_lines) {
    std::vector<Message_Line> messages;
    size_t start = 0;
    while (start < size && messages.size() < max_lines) {
        size_t end = start;
        while (end < size && data[end] != '\n' && data[end] != '\0') ++end;
        const std::string line(reinterpret_cast<const char*>(data) + start, end - start);
        // Steps past the terminator; a final newline ends the loop without adding an empty line.
        start = end + 1;
        long ac = 0;
        atom* av = nullptr;
        if (atom_setparse(&ac, &av, line.c_str()) == 0 && ac >= 1) {
            const short argc = short(std::min(ac - 1, 32767L));
            messages.push_back({atom_getsym(&av[0])->s_name, AtomList(nullptr, argc, av + 1, false)});
        }
        sysmem_freeptr(av);
    }
    return messages;
}
