// A file written under a new name beside its path and renamed over the path
// once complete. Whatever the path names (a symbolic link, a hard link to
// another file, a FIFO) is replaced, never written through or waited on;
// in a sticky folder such as /tmp the rename fails on another account's
// entry, which then stays as it was. A reader never sees half a file.
#pragma once

#include <cstdio>
#include <string>

class Replacing_File {
public:
    explicit Replacing_File(const std::string& path);
    // Removes the new file unless it was committed.
    ~Replacing_File();
    Replacing_File(const Replacing_File&) = delete;
    Replacing_File& operator=(const Replacing_File&) = delete;

    // Where to write; null when the new file could not be made.
    FILE* stream() const { return file; }
    // Closes the new file and renames it over the path: false when anything
    // failed on the way, and the path is then left as it was.
    bool commit();

private:
    void discard();

    std::string path;
    std::string temporary;
    FILE* file = nullptr;
};
