// The fuzz target of zem-host's script reader and runner, its PNG loader,
// and the host's message-text parser.
//
// An input is a patch script, then (after the first zero byte, when there
// is one) the bytes of a picture file, written as "picture.png" in the
// script's folder, so that "png NAME picture.png" reads it into a named
// matrix. The script runs as zem-host runs it, in virtual time, with no
// plug-in loaded: its commands, words and atoms are read, its objects are
// the host's own classes. Each line of the script also goes to the host's
// parser (atom_setparse) as message text, and the atoms it gives must read
// back the same from the words zem-host prints for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Script_Fuzz {
public:
    static constexpr const char* PICTURE = "picture.png";

    static int run(const uint8_t* data, size_t size);

private:
    static void parse_line(const std::string& line);
};
