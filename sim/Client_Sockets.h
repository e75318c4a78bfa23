// Which of a simulated device's clients (each process's open node) are still
// open. The testbed serves every open node over a socket of its own, and it
// marks a client disconnected only once it has read the end of that socket,
// which it does late or, for a process that died while the device owed it an
// answer, never. The kernel ends a process's claim when the process's file
// closes; the far end of the socket closes at that same moment. So each
// client is matched with its socket as it connects, and asked about through
// it.
//
// Sockets are found in this process's table of open files: the testbed
// accepts a node's connections on one thread and tells of each at once, so
// the one socket on the node's path that no client owns yet is the new
// client's. Where that does not hold, the client is judged by what the
// testbed says alone.
//
// Not thread-safe: the owner serialises the calls.
#pragma once

#include <umockdev.h>
#include <sys/types.h>

#include <map>
#include <string>

class Client_Sockets {
public:
    // socket_path: where the testbed listens for the node's connections.
    explicit Client_Sockets(std::string socket_path);
    ~Client_Sockets();
    Client_Sockets(const Client_Sockets&) = delete;
    Client_Sockets& operator=(const Client_Sockets&) = delete;

    // On the testbed's thread, as the client connects.
    void connected(UMockdevIoctlClient* client);
    void vanished(UMockdevIoctlClient* client);
    // Whether the client's process still holds its node open.
    bool open(UMockdevIoctlClient* client) const;

private:
    struct Socket {
        int fd;
        ino_t inode;  // tells the socket from a later one given the same number
    };

    bool still_ours(const Socket& socket) const;
    static bool far_end_closed(int fd);
    void forget(std::map<UMockdevIoctlClient*, Socket>::iterator it);

    const std::string path;
    // One reference held on each client.
    std::map<UMockdevIoctlClient*, Socket> sockets;
};
