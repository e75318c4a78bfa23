/*
 * Implements the test helpers. A loopback UDP socket, bound to a port the kernel chooses, is read
 * without blocking. A mkdtemp folder is emptied one level deep when it is destroyed. Pixel frames
 * are packed low byte first into LINE-stride blocks and XORed with the four-byte mask. A record
 * sits between two runs of guard bytes, and two small helpers read files.
 */
#include "Share_Test_Support.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "Shared_File.h"

Udp_Listener::Udp_Listener() {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // at.sin_port is still 0 from value-initialisation, so bind picks an unused port, which
    // getsockname then reads back.
    bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
    socklen_t length = sizeof at;
    getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
    bound_port = ntohs(at.sin_port);
}

Udp_Listener::~Udp_Listener() { close(fd); }

std::vector<std::string> Udp_Listener::lines() {
    std::vector<std::string> received;
    char buffer[4096];
    for (;;) {
        // With MSG_DONTWAIT, recv fails as soon as the queue is empty, which ends the loop. Each
        // datagram becomes one string, cut at 4096 bytes.
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) break;
        received.emplace_back(buffer, size_t(n));
    }
    return received;
}

Temp_Dir::Temp_Dir() {
    char name[] = "/tmp/zem_share_XXXXXX";
    // mkdtemp fills in the XXXXXX of name in place, and the result is copied into dir before name
    // goes out of scope.
    dir = mkdtemp(name);
}

Temp_Dir::~Temp_Dir() {
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
                const std::string entry = dir + "/" + e->d_name;
                // When an entry can't be unlinked, it is tried as an empty folder. Folders that
                // still hold something are left behind, so the final rmdir fails too.
                if (unlink(entry.c_str()) != 0) rmdir(entry.c_str());
            }
        closedir(d);
    }
    rmdir(dir.c_str());
}

Pixels Pixels::random(uint32_t seed) {
    Pixels p;
    std::mt19937 generator(seed);
    for (uint16_t& v : p.values) v = uint16_t(generator());
    return p;
}

Pixels Pixels::uniform(uint16_t value) {
    Pixels p;
    for (uint16_t& v : p.values) v = value;
    return p;
}

std::vector<uint8_t> Pixels::masked() const {
    // The bytes of each line past 2 × WIDTH stay 0 until masking, so they go out as the mask bytes
    // of their offsets.
    std::vector<uint8_t> block(BLOCK, 0);
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            block[size_t(y) * LINE + 2 * x] = uint8_t(at(x, y));
            block[size_t(y) * LINE + 2 * x + 1] = uint8_t(at(x, y) >> 8);
        }
    // The mask byte depends only on the absolute offset modulo 4, so it is independent of the line
    // and the column.
    for (size_t i = 0; i < BLOCK; ++i) block[i] ^= WIRE_MASK[i % 4];
    return block;
}

Pixels Pixels::unmasked(const uint8_t* block) {
    Pixels p;
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            const size_t i = size_t(y) * LINE + 2 * x;
            // The low byte is at i and the high byte at i + 1, each unmasked with the mask byte of
            // its own offset.
            p.at(x, y) = uint16_t((block[i] ^ WIRE_MASK[i % 4]) | (block[i + 1] ^ WIRE_MASK[(i + 1) % 4]) << 8);
        }
    return p;
}

// Every byte starts as GUARD_BYTE. Only the middle sizeof(shared_state) bytes are zeroed and
// initialised, leaving GUARD sentinel bytes on each side.
Guarded_Record::Guarded_Record() : bytes(sizeof(shared_state) + 2 * GUARD, GUARD_BYTE) {
    record = reinterpret_cast<shared_state*>(bytes.data() + GUARD);
    memset(static_cast<void*>(record), 0, sizeof(shared_state));
    Shared_File::initialise(*record);
}

bool Guarded_Record::guards_intact() const {
    for (size_t i = 0; i < GUARD; ++i)
        if (bytes[i] != GUARD_BYTE || bytes[GUARD + sizeof(shared_state) + i] != GUARD_BYTE) return false;
    return true;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool file_exists(const std::string& path) {
    struct stat st;
    // lstat doesn't follow links, so a dangling symlink still counts as existing.
    return lstat(path.c_str(), &st) == 0;
}
