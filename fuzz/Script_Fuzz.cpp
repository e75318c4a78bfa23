/*
 * Runs each fuzz input through the host's message-text parser and zem-host's script runner. The
 * input is split at its first zero byte: the bytes before it are the script, and the bytes after
 * it are written as the picture file in the shared folder. Every script line is parsed with
 * atom_setparse, printed as words, split again by the script reader and compared atom by atom,
 * aborting on a difference. Then the whole script runs once.
 */
#include "Script_Fuzz.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "Atom_Text.h"
#include "Fuzz_Environment.h"
#include "Host_Printer.h"
#include "Script_Reader.h"
#include "Script_Runner.h"
#include "host_driver.h"

namespace {

// What zem-host prints goes nowhere; every line is still formatted.
std::FILE* nowhere() {
    // Opened once and shared by every input.
    static std::FILE* sink = std::fopen("/dev/null", "w");
    return sink;
}

bool same(const atom& a, const atom& b) {
    if (a.a_type != b.a_type) return false;
    if (a.a_type == A_LONG) return a.a_w.w_long == b.a_w.w_long;
    if (a.a_type == A_SYM) return a.a_w.w_sym == b.a_w.w_sym;
    return true;  // floats print with 6 digits: the kind is what must survive
}

[[noreturn]] void mismatch(const std::string& line, const std::string& words, size_t index) {
    std::fprintf(stderr, "script fuzz: the atoms of \"%s\" print as \"%s\", which reads back differently at atom %zu\n",
                 line.c_str(), words.c_str(), index);
    std::abort();
}

void write_picture(const uint8_t* data, size_t size) {
    const std::string path = Fuzz_Environment::get().folder() + "/" + Script_Fuzz::PICTURE;
    unlink(path.c_str());
    if (!data) return;
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

}  // namespace

// The host's parse of the line, printed as script words, split and read as
// zem-host reads a script: the same atoms.
void Script_Fuzz::parse_line(const std::string& line) {
    long ac = 0;
    atom* av = nullptr;
    // Text the parser rejects has no atoms to compare.
    if (atom_setparse(&ac, &av, line.c_str()) != MAX_ERR_NONE) return;
    const std::string words = Atom_Text::to_words(ac, av);
    const Script_Line again = Script_Reader::split(words, 1);
    // A word count unlike the atom count reports the count that was read back as the index.
    if (!again.error.empty() || long(again.words.size()) != ac) mismatch(line, words, again.words.size());
    for (long i = 0; i < ac; ++i) {
        const Script_Line::Word& word = again.words[size_t(i)];
        if (!same(av[i], Atom_Text::from_word(word.text, word.literal))) mismatch(line, words, size_t(i));
    }
    sysmem_freeptr(av);
}

int Script_Fuzz::run(const uint8_t* data, size_t size) {
    // Virtual time is switched on once per process, at the first input.
    static const bool started = (host_set_virtual_time(1), true);
    (void)started;
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    // With 10 bytes and the zero at offset 6, the script is 6 bytes and the picture is the last 3.
    const size_t script_bytes = zero ? size_t(zero - data) : size;
    // Without a zero byte the picture is only deleted, so one from an earlier input never lingers.
    write_picture(zero ? zero + 1 : nullptr, zero ? size - script_bytes - 1 : 0);
    const std::string script(reinterpret_cast<const char*>(data), script_bytes);

    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) parse_line(line);

    Host_Printer printer(nowhere());
    {
        std::istringstream in(script);
        Script_Reader reader(in);
        Script_Runner runner(printer, true, Fuzz_Environment::get().folder());
        runner.run_all(reader);
    }
    return 0;
}
