#include "engine/Replacing_File.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

// As fopen makes a file: what the umask leaves of read and write for all.
constexpr mode_t FILE_MODE = 0666;
// Characters of the path's name that a temporary name replaces, and how
// often a new one is tried when another entry already has it.
constexpr size_t RANDOM_CHARACTERS = 6;
constexpr int NAME_ATTEMPTS = 100;
constexpr char NAME_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder's file system makes no unnamed files, or the kernel knows none.
bool unnamed_unsupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

}  // namespace

Replacing_File::Replacing_File(const std::string& path) : name(name_of(path)) {
    if (name.empty() || name == "." || name == "..") return;
    folder = open(folder_of(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    int fd = -1;
    if (folder >= 0 && replaceable()) {
        fd = open_unnamed();
        if (fd < 0 && unnamed_unsupported(errno)) fd = open_named();
    }
    if (fd < 0) {
        close_folder();
        return;
    }
    file = fdopen(fd, "w");
    if (!file) {
        close(fd);
        discard();
        close_folder();
    }
}

Replacing_File::~Replacing_File() {
    if (file) std::fclose(file);
    file = nullptr;
    discard();
    close_folder();
}

// Only what a writer would write through or block on is kept from being
// replaced: a symbolic link is the entry itself, which the rename replaces.
bool Replacing_File::replaceable() const {
    struct stat st;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

int Replacing_File::open_unnamed() {
#ifdef O_TMPFILE
    return openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, FILE_MODE);
#else
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// O_EXCL and O_NOFOLLOW: no entry another account planted is ever opened.
int Replacing_File::open_named() {
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        const std::string picked = temporary_name();
        if (picked.empty()) return -1;
        if (picked == name) continue;
        const int fd = openat(folder, picked.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, FILE_MODE);
        if (fd >= 0) temporary = picked;
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// The unnamed file gets a temporary name to be renamed from. Linking by the
// descriptor itself needs a privilege; the /proc name of the descriptor
// does not.
bool Replacing_File::link_unnamed() {
    const std::string by_proc = "/proc/self/fd/" + std::to_string(fileno(file));
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        const std::string picked = temporary_name();
        if (picked.empty()) return false;
        if (picked == name) continue;
        int result = linkat(fileno(file), "", folder, picked.c_str(), AT_EMPTY_PATH);
        if (result != 0 && errno != EEXIST) result = linkat(AT_FDCWD, by_proc.c_str(), folder, picked.c_str(), AT_SYMLINK_FOLLOW);
        if (result == 0) temporary = picked;
        if (result == 0 || errno != EEXIST) return result == 0;
    }
    return false;
}

// The path's name with its last characters (up to six) chosen at random,
// so never longer than the name; empty when no random bytes could be had.
std::string Replacing_File::temporary_name() const {
    const size_t count = name.size() < RANDOM_CHARACTERS ? name.size() : RANDOM_CHARACTERS;
    uint8_t random[RANDOM_CHARACTERS];
    if (getrandom(random, count, 0) != ssize_t(count)) return {};
    std::string picked = name;
    for (size_t i = 0; i < count; ++i)
        picked[name.size() - count + i] = NAME_ALPHABET[random[i] % (sizeof NAME_ALPHABET - 1)];
    return picked;
}

bool Replacing_File::commit() {
    if (!file) return false;
    const bool written = std::fflush(file) == 0 && std::ferror(file) == 0;
    const bool named = written && (!temporary.empty() || link_unnamed());
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    const bool renamed = named && closed && renameat(folder, temporary.c_str(), folder, name.c_str()) == 0;
    if (renamed) temporary.clear();
    discard();
    close_folder();
    return renamed;
}

void Replacing_File::discard() {
    if (!temporary.empty() && folder >= 0) unlinkat(folder, temporary.c_str(), 0);
    temporary.clear();
}

void Replacing_File::close_folder() {
    if (folder >= 0) close(folder);
    folder = -1;
}
