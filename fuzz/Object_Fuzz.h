// The fuzz target of the qor_zem object: every message of the class, sent
// through the host runtime's binding as a patch would send it.
//
// An input is lines of message text. The first line holds the creation
// arguments of object A as a box holds them ("Session 1.0 @period 16"),
// the second those of object B ("none": no B). Every later line is a
// message to A ("text 0 0 hello", "matrix fuzz_frame", "open"), or to B
// after a ">" word ("> register_app"); "wait MS" lets up to WAIT_MS of
// virtual time pass (clocks and deferred refreshes run).
//
// The process runs without a controller (it refuses to start when one is
// attached): every open walks the bus, finds none and fails at once, and
// without an X display a capture is black. The sharing library is the one built beside the target
// (ZEM_FUZZ_SHARING_LIBRARY), with a record of its own, so that the DAW's
// regime (@m4l 1) shares. Matrices the messages may name are made once:
// fuzz_frame (960 x 160, 4 planes), fuzz_grey (960 x 160, 1 plane),
// fuzz_small (64 x 32, 4 planes) and fuzz_float (960 x 160, 4 planes of
// float32); each is cleared before an input that names it.
//
// Objects under the DAW without the sharing library end the DAW's display
// process by name. So @m4l is only fuzzed in a process that is the first
// of its own PID namespace (scripts/fuzz.sh and the regression test start
// it so); elsewhere it is taken out of every input.
//
// Each input gets new objects and a new instance manager, and the process's
// object counters start again at 0: what an input does does not depend on
// the inputs before it.
#pragma once

#include <cstddef>
#include <cstdint>

class Object_Fuzz {
public:
    static constexpr size_t MAX_LINES = 64;
    static constexpr double WAIT_MS = 3000;

    static int run(const uint8_t* data, size_t size);
};
