// A file written unseen beside its path and renamed over the path once
// complete, so that a reader never sees half a file.
//
// What the path names decides what happens: nothing, a regular file, a hard
// link to another file or a symbolic link is replaced, never written
// through; anything else (a folder, FIFO, socket or device node) is refused
// and left as it is, never opened or waited on. In a sticky folder such as
// /tmp the rename fails on another account's entry, which then stays as it
// was.
//
// The new file has no name while it is written (O_TMPFILE) where the
// folder's file system allows it, so a process killed on the way leaves
// nothing behind; it gets a temporary name only for the moment before the
// rename. Elsewhere it is written under the temporary name. That name is
// never longer than the path's own, so any name the folder takes works.
// The file's mode is 0666 less the umask, as a file fopen made.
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

    // Where to write; null when the path is refused or the new file could not be made.
    FILE* stream() const { return file; }
    // Closes the new file and renames it over the path: false when anything
    // failed on the way, and the path is then left as it was.
    bool commit();

private:
    bool replaceable() const;
    int open_unnamed();
    int open_named();
    bool link_unnamed();
    std::string temporary_name() const;
    void discard();
    void close_folder();

    std::string name;        // the entry in the folder that the file replaces
    std::string temporary;   // the new file's name in the folder while it has one
    int folder = -1;
    FILE* file = nullptr;
};
