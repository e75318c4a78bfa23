// The fuzz target's one entry, shared by the libFuzzer program and the
// regression driver. An input is a layout byte, then lines of messages
// ("text 0 0 hello", "mtext 1 fill 255", "prop text fg -1 0 1 0 0 1",
// "note clear"), each parsed as the host parses message text and sent, in
// order, to a fresh display instance of that layout. The layout byte '0'
// is layout 0, '1' layout 1 and so on, wrapping around; so an input file
// reads "2" on its first line, then one message a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "AtomList.h"
#include "Lumadeck.h"

class Fuzz_Output;

class Text_Fuzz {
public:
    static constexpr size_t MAX_LINES = 64;

    // Always 0, as libFuzzer expects; faults show as sanitizer reports.
    static int run(const uint8_t* data, size_t size);
    static const char LAYOUT_ZERO = '0';

    // What an instance of a layout is made of.
    struct Layout {
        const char* name;
        Lumadeck::Mode mode;
        int cells_x, cells_y;  // the main matrix, 0 0: as the instance makes it
        bool all_features;
        bool on_timer;
    };
    static const std::vector<Layout>& layouts();

private:
    // One message: the selector word and the atoms after it.
    struct Message {
        std::string selector;
        AtomList args;
    };

    static std::vector<Message> parse(const uint8_t* data, size_t size);
    static void play(const Layout& layout, const std::vector<Message>& messages);
};
