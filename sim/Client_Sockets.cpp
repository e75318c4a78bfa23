/*
 * Pairs each testbed client with the socket carrying its node. connected scans this process's open
 * descriptors for Unix sockets that are bound to path, are not listening and are owned by no
 * client, and pairs the client only when exactly one is found, taking a reference on it. open asks
 * the testbed first, then checks that a paired client's socket is unchanged and not hung up at the
 * far end.
 */
#include "Client_Sockets.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

bool inode_of_socket(int fd, ino_t& inode) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
    inode = st.st_ino;
    return true;
}

bool listening(int fd) {
    int on = 0;
    socklen_t size = sizeof on;
    return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &on, &size) == 0 && on;
}

bool bound_to(int fd, const std::string& path) {
    sockaddr_un address{};
    socklen_t size = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 || address.sun_family != AF_UNIX)
        return false;
    const size_t length = strnlen(address.sun_path, sizeof address.sun_path);
    // sun_path need not end in a NUL, so its length is bounded by the field; the whole of path
    // must equal those bytes.
    return path.compare(0, std::string::npos, address.sun_path, length) == 0;
}

}  // namespace

Client_Sockets::Client_Sockets(std::string socket_path) : path(std::move(socket_path)) {}

Client_Sockets::~Client_Sockets() {
    for (auto& entry : sockets) g_object_unref(entry.first);
}

void Client_Sockets::connected(UMockdevIoctlClient* client) {
    if (sockets.count(client)) return;
    std::set<ino_t> owned;
    for (const auto& entry : sockets) owned.insert(entry.second.inode);
    std::vector<Socket> unowned;
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return;
    while (const dirent* entry = readdir(fds)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips entries that are not whole numbers, such as . and .., and the descriptor of the
        // directory listing itself.
        if (end == entry->d_name || *end != '\0' || fd == dirfd(fds)) continue;
        ino_t inode;
        if (!inode_of_socket(int(fd), inode) || owned.count(inode)) continue;
        if (listening(int(fd)) || !bound_to(int(fd), path)) continue;
        unowned.push_back({int(fd), inode});
    }
    closedir(fds);
    // With no candidate or several, the client stays unpaired, and open answers from the testbed
    // alone.
    if (unowned.size() != 1) return;
    g_object_ref(client);
    sockets[client] = unowned.front();
}

void Client_Sockets::vanished(UMockdevIoctlClient* client) {
    auto it = sockets.find(client);
    if (it != sockets.end()) forget(it);
}

bool Client_Sockets::open(UMockdevIoctlClient* client) const {
    if (!umockdev_ioctl_client_get_connected(client)) return false;
    auto it = sockets.find(client);
    if (it == sockets.end()) return true;
    return still_ours(it->second) && !far_end_closed(it->second.fd);
}

bool Client_Sockets::still_ours(const Socket& socket) const {
    ino_t inode;
    return inode_of_socket(socket.fd, inode) && inode == socket.inode;
}

bool Client_Sockets::far_end_closed(int fd) {
    // A zero timeout makes poll only look; POLLRDHUP reports that the peer has shut down its
    // sending side.
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR));
}

void Client_Sockets::forget(std::map<UMockdevIoctlClient*, Socket>::iterator it) {
    g_object_unref(it->first);
    sockets.erase(it);
}
