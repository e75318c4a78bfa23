// The fuzz target of the shared record: the file that every process
// loading the display-sharing library maps, which any process of the
// account (or one that got the file to itself) may fill as it likes.
//
// One loader (the "writer") maps a private copy of the file once and stays
// loaded, so that the file counts as in use. For each input the writer
// fills the record from the input: its 16-byte head, the 344 bytes from
// `buffer_filled` to the end (flags and the eight viewports), and the
// pixel blocks from a 64-byte pattern. Then a new loader loads the file (it
// finds a live loader, so it takes the record as it is), and the rest of the
// input is a list of steps, each an opcode byte and its argument bytes:
//
//   0 transfer   u16 length (0: a 16-byte frame header, 1: a whole display
//                transfer, else that many bytes), u8 fill byte
//   1 write      u16 word index into head and tail, u32 value: the writer
//                changes a field between two transfers
//   2 viewport   nine i16: app, show, x, y, w, h, x offset, y offset, fade
//   3 fill_buf   u8 flags (1: no buffer, 2: fetch), i16 first line,
//                i16 line count, u8 fill byte
//   4 heartbeat  5 use_shared_buffer u8   6 set_store_rendered u8
//   7 is_push2_open   8 init_shared   9 get_version u8 (odd: the handshake)
//  10 close      11 reload: the loader unloads and loads the file again
//
// Integers are little-endian; a step cut short reads zeros. Buffers given
// to the library are exactly as long as the call says, so that a read or
// write past them is reported. Every loader is new for each input, and the
// writer's record is rewritten whole, so an input's outcome does not
// depend on the inputs before it.
#pragma once

#include <cstddef>
#include <cstdint>

class Record_Fuzz {
public:
    static constexpr size_t HEAD_BYTES = 16;
    static constexpr size_t TAIL_BYTES = 0x158;
    static constexpr size_t PATTERN_BYTES = 64;
    static constexpr size_t MAX_STEPS = 1024;

    static int run(const uint8_t* data, size_t size);
};
