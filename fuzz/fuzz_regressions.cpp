// Feeds every file of the given folders to the fuzz entry, without
// libFuzzer: the saved crash inputs and the corpus run as a plain test in
// every build. A fault shows as a sanitizer report or a crash; the exit
// status is 0 when every file ran.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "Text_Fuzz.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(argv[i], ec))
            if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
        if (ec) {
            std::fprintf(stderr, "fuzz_regressions: cannot read %s: %s\n", argv[i], ec.message().c_str());
            return 1;
        }
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
        std::ifstream in(p, std::ios::binary);
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::printf("%s (%zu bytes)\n", p.filename().c_str(), data.size());
        std::fflush(stdout);
        Text_Fuzz::run(data.data(), data.size());
    }
    std::printf("%zu inputs ran\n", files.size());
    return 0;
}
