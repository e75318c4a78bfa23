/*
 * Gives fuzz code a private temporary folder, made on the first call to path() and removed at
 * exit.
 */
#include "Fuzz_Folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

struct Folder {
    std::string path;
    Folder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zem-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("fuzz: cannot make a private folder");
            std::abort();
        }
        path = pattern;
    }
    ~Folder() {
        // Removal errors are ignored, so this destructor, run at exit, never throws.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

const std::string& Fuzz_Folder::path() {
    static Folder folder;
    return folder.path;
}
