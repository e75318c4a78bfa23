/*
 * Each feed loops between seek, which slides a 16-byte window over the input until it matches the
 * header, and fill, which copies into the block until it holds BLOCK_BYTES and then hands the
 * header and block to the sink.
 */
#include "Frame_Assembler.h"

#include <algorithm>
#include <cstring>

Frame_Assembler::Frame_Assembler(Sink sink) : sink(std::move(sink)), block(Push2_Frame::BLOCK_BYTES) {}

void Frame_Assembler::feed(const uint8_t* data, size_t length) {
    while (length > 0) {
        if (in_frame) fill(data, length);
        else seek(data, length);
    }
}

void Frame_Assembler::seek(const uint8_t*& data, size_t& length) {
    while (length > 0 && !in_frame) {
        header[header_fill++] = *data++;
        --length;
        if (header_fill < Push2_Frame::HEADER_BYTES) continue;
        if (std::memcmp(header, Push2_Frame::HEADER, Push2_Frame::HEADER_BYTES) == 0) {
            in_frame = true;
            block_fill = 0;
        } else {
            // A mismatch drops only the oldest byte, so a header that begins inside the window is
            // still found.
            std::memmove(header, header + 1, Push2_Frame::HEADER_BYTES - 1);
            --header_fill;
            ++stray;
        }
    }
}

void Frame_Assembler::fill(const uint8_t*& data, size_t& length) {
    const size_t n = std::min(length, Push2_Frame::BLOCK_BYTES - block_fill);
    std::memcpy(block.data() + block_fill, data, n);
    block_fill += n;
    data += n;
    length -= n;
    if (block_fill < Push2_Frame::BLOCK_BYTES) return;
    in_frame = false;
    header_fill = 0;
    sink(header, block.data());
}

void Frame_Assembler::reset() {
    // Partial header bytes at a reset count as stray.
    if (in_frame) ++broken;
    else stray += header_fill;
    in_frame = false;
    header_fill = 0;
    block_fill = 0;
}
