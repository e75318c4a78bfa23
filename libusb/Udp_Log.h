// The library's log: every line goes out as one UDP datagram to a listener on
// this machine (127.0.0.1, port 6969 in the library). A socket is made and
// closed for every line; nothing waits for a listener, so logging never
// blocks the transfer path of the process the library lives in.
#pragma once

#include <cstdint>

class Udp_Log {
public:
    static constexpr uint16_t DEFAULT_PORT = 6969;
    static constexpr int MAX_LINE = 255;  // longer lines are cut

    constexpr explicit Udp_Log(uint16_t port = DEFAULT_PORT) : port(port) {}

    // Sends text without its terminating zero, cut to MAX_LINE characters.
    // 0 when it went out; 1, after a line on standard error, when no socket
    // could be made or the system refused the datagram. A datagram that
    // nobody receives has still gone out.
    int send(const char* text) const;
    // Formats into a line of at most MAX_LINE characters, then sends it.
    void line(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));

private:
    uint16_t port;
};
