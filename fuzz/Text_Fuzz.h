// The fuzz target's one entry, shared by the libFuzzer program and the
// regression driver. An input is a layout byte, then lines of messages
// ("text 0 0 hello", "mtext 1 fill 255", "prop text fg -1 0 1 0 0 1",
// "note clear", Push 1 display sysex as "list 240 71 127 21 24 0 69 0 65
// 247", and "mode 1" or "update 0" between them), each parsed as the host
// parses message text and sent, in order, through the display engine's
// message operations to a fresh engine of that layout. The option messages
// ("options 0 P 0 0 Mode 3 0 \"a b\"", "set_option_val Mode 1", "option 1",
// and "select Other" to change the active app) go to an instance manager
// where that app is registered and active, beside one other app, the
// master. The manager and the other app are made once for each layout and
// kept; each input gets a fresh engine, removed again at its end.
// The layout byte '0' is layout 0, '1' layout 1 and so on, wrapping around;
// so an input file reads "2" on its first line, then one message a line.
// The "Sequence" layout (byte '1') has its note matrix in slot 1: note
// lists and note properties reach it as "mnote 1 60 0. 0.25 100 0" and
// "prop mnote 1 steps 0 15", and "update 0" ... "update 1" around
// "mnote 1 clear" and a clip re-sent is the producer's edit protocol.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Message_Lines.h"
#include "engine/Lumadeck.h"

class Instance_Manager;

class Text_Fuzz {
public:
    static constexpr size_t MAX_LINES = 128;
    static constexpr char LAYOUT_ZERO = '0';

    // Always 0, as libFuzzer expects; faults show as sanitizer reports.
    static int run(const uint8_t* data, size_t size);

    // An app: the built-in layout of its name, then, for the layouts no app
    // has, a mode, every feature flag and the timer refresh set by hand.
    struct Layout {
        const char* app;
        bool by_hand;
        Lumadeck::Mode mode;
        bool on_timer;
    };
    static const std::vector<Layout>& layouts();

private:
    static std::vector<Message_Line> parse(const uint8_t* data, size_t size);
    static void send(Lumadeck& engine, Instance_Manager& manager, const Message_Line& m);
    struct Stage;
    static Stage& stage(size_t layout);
    static void play(size_t layout, const std::vector<Message_Line>& messages);
};
