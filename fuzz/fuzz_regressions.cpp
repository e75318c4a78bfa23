// Feeds every file of the given folders to one fuzz target's entry, without
// libFuzzer: the saved crash inputs and the seed corpus run as a plain test
// in every build.
//
//     fuzz_regressions TARGET FOLDER...
//
// A fault shows as a sanitizer report or a crash; the exit status is 0 when
// every file ran. A folder that does not exist holds no inputs.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "Fuzz_Targets.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const Fuzz_Target* target = argc > 1 ? Fuzz_Targets::find(argv[1]) : nullptr;
    if (!target) {
        std::fprintf(stderr, "usage: fuzz_regressions TARGET FOLDER... (targets: %s)\n", Fuzz_Targets::names());
        return 2;
    }
    std::vector<fs::path> files;
    for (int i = 2; i < argc; ++i) {
        std::error_code ec;
        if (!fs::exists(argv[i], ec)) continue;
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
        target->run(data.data(), data.size());
    }
    std::printf("%s: %zu inputs ran\n", target->name, files.size());
    return 0;
}
