// Reassembles frames from the byte stream that reaches the display endpoint,
// whatever the request boundaries: a frame starts at the 16-byte header and
// takes the next 327,680 bytes. Bytes that do not start with a header are
// skipped one at a time until one does, and counted as stray.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Push2_Frame.h"

class Frame_Assembler {
public:
    // Called with the header and the masked pixel block of each whole frame.
    using Sink = std::function<void(const uint8_t* header, const uint8_t* masked_block)>;

    explicit Frame_Assembler(Sink sink);

    void feed(const uint8_t* data, size_t length);
    // A request failed or was cancelled: the frame being received is lost,
    // and the stream starts again at the next header.
    void reset();

    uint64_t stray_bytes() const { return stray; }
    uint64_t broken_frames() const { return broken; }

private:
    void seek(const uint8_t*& data, size_t& length);
    void fill(const uint8_t*& data, size_t& length);

    Sink sink;
    uint8_t header[Push2_Frame::HEADER_BYTES] = {};
    size_t header_fill = 0;
    bool in_frame = false;
    std::vector<uint8_t> block;
    size_t block_fill = 0;
    uint64_t stray = 0;
    uint64_t broken = 0;
};
