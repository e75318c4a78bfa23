// Helpers of the display-sharing tests: a UDP listener for the library's log
// lines, private temporary folders, and frames built and checked with the
// controller's mask written out here (E7 F3 E7 FF), not taken from the product.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Push2_Device.h"
#include "Push2_Frame.h"
#include "Shared_Record.h"
#include "Zem_Handshake.h"

constexpr uint8_t WIRE_MASK[4] = {0xE7, 0xF3, 0xE7, 0xFF};
constexpr int WIDTH = Push2_Frame::WIDTH;
constexpr int HEIGHT = Push2_Frame::HEIGHT;
constexpr int LINE = Push2_Frame::LINE_BYTES;
constexpr size_t BLOCK = Push2_Frame::BLOCK_BYTES;
constexpr size_t CHUNK = Push2_Device::TRANSFER_BYTES;
constexpr int CHUNKS = Push2_Device::TRANSFERS_PER_FRAME;
constexpr int HANDSHAKE = Zem_Handshake::CODE;

// A frame header as the display process sends it, in a buffer of its own:
// the library's hook is handed transfers it may write into.
using Header_Bytes = std::array<uint8_t, Push2_Frame::HEADER_BYTES>;
inline Header_Bytes frame_header() {
    Header_Bytes bytes;
    std::copy(Push2_Frame::HEADER, Push2_Frame::HEADER + Push2_Frame::HEADER_BYTES, bytes.begin());
    return bytes;
}

// Receives the datagrams sent to its port on 127.0.0.1 (an unused port is picked).
class Udp_Listener {
public:
    Udp_Listener();
    ~Udp_Listener();
    uint16_t port() const { return bound_port; }
    // Every line received so far; loopback datagrams arrive within their send.
    std::vector<std::string> lines();

private:
    int fd = -1;
    uint16_t bound_port = 0;
};

// A fresh folder under /tmp, removed with what it holds.
class Temp_Dir {
public:
    Temp_Dir();
    ~Temp_Dir();
    std::string path(const char* name) const { return dir + "/" + name; }

private:
    std::string dir;
};

// A frame as pixel values (unmasked, 960 × 160), and its masked pixel block.
struct Pixels {
    std::vector<uint16_t> values = std::vector<uint16_t>(size_t(WIDTH) * HEIGHT);
    uint16_t& at(int x, int y) { return values[size_t(y) * WIDTH + x]; }
    uint16_t at(int x, int y) const { return values[size_t(y) * WIDTH + x]; }

    static Pixels random(uint32_t seed);
    static Pixels uniform(uint16_t value);
    std::vector<uint8_t> masked() const;
    static Pixels unmasked(const uint8_t* block);
};

// A heap record, zeroed and set to its initial values, with guard bytes on both sides.
class Guarded_Record {
public:
    static constexpr size_t GUARD = 256;
    static constexpr uint8_t GUARD_BYTE = 0xA5;
    Guarded_Record();
    shared_state& operator*() { return *record; }
    shared_state* operator->() { return record; }
    shared_state* get() { return record; }
    bool guards_intact() const;

private:
    std::vector<uint8_t> bytes;
    shared_state* record;
};

std::string file_text(const std::string& path);
bool file_exists(const std::string& path);
