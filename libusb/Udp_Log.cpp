/*
 * Sends log lines as UDP datagrams to the loopback address at the configured port. line formats
 * into a bounded buffer, then calls send, which opens, uses and closes its own socket each time.
 */
#include "Udp_Log.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

int Udp_Log::send(const char* text) const {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        perror("socket() failed");
        return 1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A null text sends an empty datagram; strnlen stops reading at MAX_LINE.
    const size_t length = text ? strnlen(text, MAX_LINE) : 0;
    const bool sent = sendto(fd, text ? text : "", length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0;
    if (!sent) perror("sendto() failed");
    close(fd);
    return sent ? 0 : 1;
}

void Udp_Log::line(const char* fmt, ...) const {
    char text[MAX_LINE + 1];
    va_list args;
    va_start(args, fmt);
    // vsnprintf cuts longer output to MAX_LINE characters plus the terminating zero.
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    send(text);
}
