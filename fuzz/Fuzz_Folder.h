// A private folder for the files a fuzz target writes (the shared record,
// the picture, the snapshot and log files), made once per process and
// removed at its end.
#pragma once

#include <string>

class Fuzz_Folder {
public:
    static const std::string& path();
};
