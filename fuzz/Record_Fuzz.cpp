/*
 * Drives the display-sharing library's loader against a record filled from the fuzz input. A
 * writer loader, made once per process, keeps the record file mapped. For each input it first
 * overwrites the record's head, tail and pixel blocks through that mapping. Then a fresh loader
 * maps the same file and runs opcode steps until the input or the step limit runs out. Step 1
 * writes through the writer while the fresh loader is loaded.
 */
#include "Record_Fuzz.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Fuzz_Bytes.h"
#include "Fuzz_Environment.h"
#include "Sharing_Library.h"
#include "Push2_Device.h"

namespace {

// Log lines go to a port on which nothing listens: the library's own port
// may have a listener of a test or a user.
constexpr uint16_t LOG_PORT = 9;
// The tail starts at buffer_filled; the assert ties TAIL_BYTES to the record layout, so a layout
// change stops the build.
constexpr size_t TAIL_OFFSET = Record_Offset::buffer_filled;
static_assert(Record_Offset::end - TAIL_OFFSET == Record_Fuzz::TAIL_BYTES, "the tail runs to the record's end");
// Words the write step can address: (16 + 344) / 4 = 90, the head's 4 followed by the tail's 86.
constexpr size_t WORDS = (Record_Fuzz::HEAD_BYTES + Record_Fuzz::TAIL_BYTES) / sizeof(uint32_t);
constexpr int STEP_KINDS = 12;

// The loader that stands for another process: it created the file and
// keeps it in use for the whole run.
struct Writer {
    std::string path;
    Sharing_Library library{LOG_PORT};

    Writer() : path(Fuzz_Environment::get().folder() + "/record") {
        // A file left by an earlier run is removed, so the writer creates it anew.
        unlink(path.c_str());
        if (!library.load(path.c_str()) || !library.get_state()) {
            std::fprintf(stderr, "record fuzz: cannot load %s\n", path.c_str());
            std::abort();
        }
    }

    uint8_t* bytes() const { return reinterpret_cast<uint8_t*>(library.get_state()); }

    void fill(Fuzz_Bytes& in) {
        uint8_t* record = bytes();
        in.copy(record, Record_Fuzz::HEAD_BYTES);
        in.copy(record + TAIL_OFFSET, Record_Fuzz::TAIL_BYTES);
        uint8_t pattern[Record_Fuzz::PATTERN_BYTES];
        in.copy(pattern, sizeof pattern);
        // The pattern covers everything from render_buf0 up to buffer_filled, so the pixel blocks
        // never keep an earlier input's bytes.
        repeat(record + Record_Offset::render_buf0, Record_Offset::buffer_filled - Record_Offset::render_buf0, pattern);
    }

    // The pattern over the pixel blocks, in doubling copies.
    static void repeat(uint8_t* to, size_t bytes, const uint8_t (&pattern)[Record_Fuzz::PATTERN_BYTES]) {
        // For 200 bytes: 64 are copied from the pattern, then 64 from the start (128), then the
        // last 72 (200); each copy at most doubles the filled part.
        size_t done = std::min(bytes, sizeof pattern);
        std::memcpy(to, pattern, done);
        while (done < bytes) {
            const size_t n = std::min(done, bytes - done);
            std::memcpy(to + done, to, n);
            done += n;
        }
    }

    void write_word(size_t word, uint32_t value) {
        const size_t head_words = Record_Fuzz::HEAD_BYTES / sizeof(uint32_t);
        // Word 5 is past the 4 head words, so it lands at TAIL_OFFSET + 4.
        const size_t offset = word < head_words ? word * sizeof value : TAIL_OFFSET + (word - head_words) * sizeof value;
        std::memcpy(bytes() + offset, &value, sizeof value);
    }
};

Writer& writer() {
    static Writer* made = new Writer;  // loaded for the whole run
    return *made;
}

void transfer(Sharing_Library& loader, Fuzz_Bytes& in) {
    const uint16_t code = in.u16();
    const uint8_t fill = in.u8();
    // Codes 2 and up are a byte count, so a length of up to 65535 is possible.
    const size_t length = code == 0 ? Push2_Frame::HEADER_BYTES : code == 1 ? Push2_Device::TRANSFER_BYTES : code;
    std::vector<uint8_t> data(length, fill);
    loader.transfer_submitted(data.data(), int(length));
}

void fill_buf(Sharing_Library& loader, Fuzz_Bytes& in) {
    const uint8_t flags = in.u8();
    const int first = in.i16(), count = in.i16();
    const uint8_t fill = in.u8();
    const bool fits = count >= 0 && count <= Push2_Frame::HEIGHT;
    std::vector<uint8_t> buffer(fits ? size_t(count) * Push2_Frame::LINE_BYTES + 1 : 1, fill);
    // The +1 above keeps data() valid for a count of 0; the call gets the exact span.
    loader.fill_buf(flags & 1 ? nullptr : buffer.data(), fill, first, 0, count, flags & 2 ? 1 : 0);
}

void viewport(Sharing_Library& loader, Fuzz_Bytes& in) {
    int v[9];
    for (int& each : v) each = in.i16();
    loader.viewport(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

void step(Sharing_Library& loader, Fuzz_Bytes& in) {
    // The opcode byte is taken modulo 12: 12 acts as transfer and 23 as reload.
    switch (in.u8() % STEP_KINDS) {
    case 0: transfer(loader, in); break;
    case 1: {
        const size_t word = in.u16() % WORDS;
        writer().write_word(word, in.u32());
        break;
    }
    case 2: viewport(loader, in); break;
    case 3: fill_buf(loader, in); break;
    case 4: loader.heartbeat(); break;
    case 5: loader.use_shared_buffer(int8_t(in.u8())); break;
    case 6: loader.set_store_rendered(in.u8()); break;
    case 7: loader.is_push2_open(); break;
    case 8: loader.init_shared(); break;
    case 9: loader.get_version(in.u8() & 1 ? Sharing_Library::HANDSHAKE : 0); break;
    case 10: loader.close(); break;
    default:
        loader.unload();
        loader.load(writer().path.c_str());
        break;
    }
}

}  // namespace

int Record_Fuzz::run(const uint8_t* data, size_t size) {
    Writer& w = writer();
    Fuzz_Bytes in(data, size);
    w.fill(in);
    // A fresh loader for each input, so no loader state carries over.
    auto loader = std::make_unique<Sharing_Library>(LOG_PORT);
    loader->load(w.path.c_str());
    for (size_t n = 0; n < MAX_STEPS && !in.empty(); ++n) step(*loader, in);
    loader->unload();
    return 0;
}
