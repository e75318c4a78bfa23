#include "engine/Replacing_File.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

// mkstemp's pattern: six characters it replaces, and O_EXCL, so that no
// entry another account planted is ever opened.
constexpr const char* NEW_SUFFIX = ".XXXXXX";
// mkstemp makes the file for its owner alone; the file it replaces was made
// by fopen, readable by everyone, and readers of it keep that.
constexpr mode_t FILE_MODE = 0644;

}  // namespace

Replacing_File::Replacing_File(const std::string& path) : path(path) {
    std::vector<char> name(path.begin(), path.end());
    name.insert(name.end(), NEW_SUFFIX, NEW_SUFFIX + std::char_traits<char>::length(NEW_SUFFIX) + 1);
    const int fd = mkstemp(name.data());
    if (fd < 0) return;
    temporary = name.data();
    fchmod(fd, FILE_MODE);
    file = fdopen(fd, "w");
    if (!file) {
        close(fd);
        discard();
    }
}

Replacing_File::~Replacing_File() {
    if (file) std::fclose(file);
    file = nullptr;
    discard();
}

bool Replacing_File::commit() {
    if (!file) return false;
    const bool written = std::ferror(file) == 0;
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    if (written && closed && std::rename(temporary.c_str(), path.c_str()) == 0) {
        temporary.clear();
        return true;
    }
    discard();
    return false;
}

void Replacing_File::discard() {
    if (!temporary.empty()) unlink(temporary.c_str());
    temporary.clear();
}
