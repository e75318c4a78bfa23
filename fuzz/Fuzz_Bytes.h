// Reads a fuzz input as a stream of little-endian integers and byte runs.
// Past the end every read gives zeros, so a cut input is still a whole one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class Fuzz_Bytes {
public:
    Fuzz_Bytes(const uint8_t* data, size_t size) : data(data), size(size) {}

    bool empty() const { return at >= size; }
    size_t left() const { return empty() ? 0 : size - at; }
    const uint8_t* here() const { return data + at; }

    void copy(void* to, size_t bytes) {
        const size_t n = bytes < left() ? bytes : left();
        if (n > 0) std::memcpy(to, data + at, n);
        std::memset(static_cast<uint8_t*>(to) + n, 0, bytes - n);
        at += n;
    }
    void skip(size_t bytes) { at += bytes < left() ? bytes : left(); }

    uint8_t u8() { return uint8_t(take(1)); }
    uint16_t u16() { return uint16_t(take(2)); }
    int16_t i16() { return int16_t(u16()); }
    uint32_t u32() { return uint32_t(take(4)); }

private:
    uint64_t take(int bytes) {
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i, ++at)
            if (at < size) value |= uint64_t(data[at]) << (8 * i);
        return value;
    }

    const uint8_t* data;
    size_t size;
    size_t at = 0;
};
