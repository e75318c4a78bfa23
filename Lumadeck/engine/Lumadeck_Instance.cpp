#include "engine/Lumadeck_Instance.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "Critical_Region.h"
#include "IMAX_Lumadeck_Output.h"
#include "apps/Instance_Manager.h"
#include "engine/Jit_Frame_Matrix.h"
#include "notes/Note_Matrix.h"
#include "Pixel_Row.h"
#include "push1/Push1_Sysex.h"
#include "engine/Replacing_File.h"
#include "Silent_Output.h"
#include "text/Text_Matrix.h"
#include "link/push2_usb.h"

namespace {

constexpr int W = Push2_Frame::WIDTH;
constexpr int H = Push2_Frame::HEIGHT;

// Grids the instance makes for itself: the Push 1 lines, the main text
// matrix and the matrices of further slots.
constexpr int MAIN_CELLS_X = 8, MAIN_CELLS_Y = 6;
constexpr int SEP_X = 2, SEP_Y = 1;
constexpr size_t NAME_BYTES = 128;

// A snapshot into a matrix: alpha, red, green, blue.
constexpr int SNAPSHOT_PLANES = 4;
constexpr uint8_t OPAQUE = 255;
// One-plane matrix data: finished pixels, 160 rows of 1920 bytes.
constexpr size_t PACKED_PIXEL_BYTES = size_t(Push2_Frame::PIXEL_BYTES) * H;

// Every matrix draws into the buffers of the current mode. In mode Push1
// only the Push 1 matrix may: the slot matrices would paint over its
// picture, as it would over theirs in the other modes. Cells left dirty
// meanwhile are drawn once their mode is back.
bool slot_matrices_draw(Lumadeck::Mode mode) {
    return mode != Lumadeck::Mode::Push1;
}

std::string numbered(const char* format, const std::string& text, int number) {
    char buf[NAME_BYTES];
    std::snprintf(buf, sizeof buf, format, text.c_str(), number);
    return buf;
}

// The display pixel of an 8-bit colour, as its two bytes in buffer order.
inline void put_rgb(uint8_t* px, unsigned r, unsigned g, unsigned b) {
    px[0] = uint8_t((r >> 3) | ((g << 3) & 0xE0));
    px[1] = uint8_t((g >> 5) | (b & 0xF8));
}

// n pixels of a fill value in each of rows frame rows. The value's high
// byte is the pixel's first byte in the buffer.
void fill_value(uint8_t* first, int64_t rows, int value, int64_t n) {
    const uint8_t px[2] = {uint8_t(value / 256), uint8_t(value & 0xFF)};
    Pixel_Row::fill_rows(first, Push2_Frame::LINE_BYTES, rows, px, n);
}

int clamp_to(int64_t v, int lo, int hi) {
    return int(std::clamp<int64_t>(v, lo, hi));
}

// The bytes of a frame as the snapshot file lists them, "%d, " each: the
// text of every value is made once and a frame row is written at a time,
// not formatted byte by byte. Each value's whole text field is copied, five
// bytes stored in place rather than a copy call of the text's length, and
// the row moves on by that length.
void write_byte_values(const uint8_t* frame, FILE* f) {
    struct Value_Text {
        char text[5];  // "255, "
        size_t size;
    };
    static const std::array<Value_Text, 256> texts = [] {
        std::array<Value_Text, 256> all{};
        char made[8];
        for (size_t v = 0; v < all.size(); ++v) {
            all[v].size = size_t(std::snprintf(made, sizeof made, "%d, ", int(v)));
            std::memcpy(all[v].text, made, all[v].size);
        }
        return all;
    }();
    std::vector<char> row(size_t(Push2_Frame::LINE_BYTES) * sizeof(Value_Text::text));
    for (size_t at = 0; at < Push2_Frame::BLOCK_BYTES; at += Push2_Frame::LINE_BYTES) {
        char* end = row.data();
        for (size_t i = at; i < at + Push2_Frame::LINE_BYTES; ++i) {
            const Value_Text& t = texts[frame[i]];
            for (size_t k = 0; k < sizeof t.text; ++k) end[k] = t.text[k];
            end += t.size;
        }
        std::fwrite(row.data(), 1, size_t(end - row.data()), f);
    }
}

// An 8-bit channel from a 5- or 6-bit field, as the snapshot widens it.
inline uint8_t widen(unsigned field, float top) {
    return uint8_t(field / top * 255.0f);
}

}  // namespace

// ---------------------------------------------------------------- construction

Lumadeck_Instance::Lumadeck_Instance(Lumadeck* engine, int index, const std::string& name, bool p1)
    : engine(engine), index(index) {
    const int counter = engine ? engine->object_count() : 0;
    if (p1) {
        p1_matrix = std::make_unique<Text_Matrix>(this, numbered("%s_i%d", "Push1", counter), true, Push1_Layout::CELLS_X,
                                                  Push1_Layout::LINES, 0, Push1_Layout::CELL_W, 0, SEP_X, SEP_Y);
    }
    this->name = numbered("%s_i%d", app_name(engine, name), counter);
    matrices[0] = std::make_unique<Text_Matrix>(this, this->name, false, MAIN_CELLS_X, MAIN_CELLS_Y, 0, 0, 0, SEP_X,
                                                SEP_Y);
    made = true;
}

Lumadeck_Instance::~Lumadeck_Instance() {
    // The slot matrices go first, then the Push 1 matrix, while the
    // instance they log through still stands.
    release_matrixes();
    p1_matrix.reset();
}

void Lumadeck_Instance::release_matrixes() {
    Critical_Region region;
    for (auto& m : matrices) m.reset();
}

std::string Lumadeck_Instance::app_name(const Lumadeck* engine, const std::string& name) {
    if (!name.empty()) return name;
    if (engine && !engine->name.empty()) return engine->name;
    return "Push2";
}

IMAX_Lumadeck_Output* Lumadeck_Instance::output() const {
    return engine && engine->output ? engine->output : &Silent_Output::instance();
}

// ---------------------------------------------------------------- buffers and mode

uint8_t* Lumadeck_Instance::pair_buffer(Lumadeck::Mode mode, int which) {
    const int pair = mode == Lumadeck::Mode::Push1 ? PUSH1_PAIR : TEXT_PAIR;
    return buffers->mode_bufs[which != 0 ? 1 : 0][pair].data();
}

uint8_t* Lumadeck_Instance::get_display_buf(Lumadeck::Mode mode, int which) {
    if (mode == OWN_MODE) mode = m_mode;
    if (which == CURRENT_BUFFER) which = current_buffer;
    if (mode == Lumadeck::Mode::Matrix) return buffers->matrix_buf.data();
    return pair_buffer(mode, which);
}

uint8_t* Lumadeck_Instance::get_display_buf_to_render(Lumadeck::Mode mode, int which, bool other) {
    if (!other && updating) return get_display_buf(mode, which);
    if (mode == OWN_MODE) mode = m_mode;
    if (which == CURRENT_BUFFER) which = current_buffer;
    if (mode == Lumadeck::Mode::Matrix) return buffers->matrix_buf.data();
    return pair_buffer(mode, which != 0 ? 0 : 1);
}

void Lumadeck_Instance::mode(Lumadeck::Mode mode, bool force) {
    output()->debug("mode: %d, curr %d, force: %d", static_cast<int>(mode), static_cast<int>(m_mode), force);
    m_mode = mode;
}

// ---------------------------------------------------------------- matrix slots

Text_Matrix* Lumadeck_Instance::create_text_matrix(const std::string& name, int slot, bool note) {
    if (slot < 0 || slot >= MATRIX_SLOTS) return nullptr;
    if (!matrices[slot]) {
        output()->debug("Creating new matrix: %d, note: %d", slot, note);
        Critical_Region region;
        if (note) matrices[slot] = std::make_unique<Note_Matrix>(this, name, 1, 1, slot, 0, 0, SEP_X, SEP_Y);
        else matrices[slot] = std::make_unique<Text_Matrix>(this, name, false, 1, 1, slot, 0, 0, SEP_X, SEP_Y);
    }
    current_matrix = slot;
    return matrices[slot].get();
}

Text_Matrix* Lumadeck_Instance::get_text_matrix(Lumadeck::Mode mode) const {
    if (mode == OWN_MODE) mode = m_mode;
    if (mode == Lumadeck::Mode::Push1) return p1_matrix.get();
    return get_matrix(current_matrix);
}

Text_Matrix* Lumadeck_Instance::get_matrix(int slot) const {
    if (slot < 0 || slot >= MATRIX_SLOTS) return nullptr;
    return matrices[slot].get();
}

int Lumadeck_Instance::get_matrix_index(int x, int y, int planes) {
    return (y * W + x) * planes;
}

// ---------------------------------------------------------------- fill and move

void Lumadeck_Instance::clear_display_buf(Lumadeck::Mode mode, bool keep_fixed) {
    fill_display_buf(mode, 0, keep_fixed);
}

void Lumadeck_Instance::fill_display_buf(Lumadeck::Mode mode, int value, bool keep_fixed) {
    const Text_Matrix* m = get_text_matrix(mode);
    if (!m) return;
    uint8_t* target = get_display_buf(mode, CURRENT_BUFFER);
    output()->debug("fill_display_buf: w: %d, h: %d, xo: %d, yo: %d, val: %d", m->total_w, m->total_h, m->x_offs,
                    m->y_offs, value);
    const int64_t x0 = keep_fixed ? int64_t(m->fixed_left) * m->pitch_x : 0;
    const int64_t y0 = keep_fixed ? int64_t(m->fixed_top) * m->pitch_y : 0;
    // The area in screen coordinates, cut to the screen.
    const int sx0 = clamp_to(m->x_offs + std::max<int64_t>(x0, 0), 0, W);
    const int sx1 = clamp_to(int64_t(m->x_offs) + m->total_w, 0, W);
    const int sy0 = clamp_to(m->y_offs + std::max<int64_t>(y0, 0), 0, H);
    const int sy1 = clamp_to(int64_t(m->y_offs) + m->total_h, 0, H);
    if (sx0 < sx1 && sy0 < sy1) fill_value(target + Push2_Frame::offset(sx0, sy0), sy1 - sy0, value, sx1 - sx0);
    display_updated = true;
}

void Lumadeck_Instance::fill(int value) {
    fill_value(buffers->matrix_buf.data(), 1, value, int64_t(buffers->matrix_buf.size() / Push2_Frame::BYTES_PER_PIXEL));
}

void Lumadeck_Instance::move_display_buf(Lumadeck::Mode mode, int dx, int dy) {
    const Text_Matrix* m = get_text_matrix(mode);
    if (!m) return;
    const int64_t px = m->pitch_x, py = m->pitch_y;
    output()->debug("move display: fixed_left: %d, fixed_top: %d, x: %d, y: %d, totx: %d, toty: %d, cell_w: %d, "
                    "cell_h: %d",
                    int(m->fixed_left * px), int(m->fixed_top * py), int(dx * px), int(dy * py), int(m->cells_x * px),
                    int(m->cells_y * py), int(px), int(py));
    uint8_t* buf = get_display_buf(mode, CURRENT_BUFFER);
    // The moving region on the screen: [x0, x1) x [y0, y1), cut to the screen.
    const int x0 = clamp_to(m->x_offs + m->fixed_left * px, 0, W);
    const int x1 = clamp_to(m->x_offs + (int64_t(m->cells_x) - m->fixed_right) * px, 0, W);
    const int y0 = clamp_to(m->y_offs + m->fixed_top * py, 0, H);
    const int y1 = clamp_to(m->y_offs + int64_t(m->cells_y) * py, 0, H);
    if (x0 >= x1 || y0 >= y1) return;
    const size_t run = size_t(x1 - x0) * Push2_Frame::BYTES_PER_PIXEL;
    if (dy != 0) {
        // Rows are visited so that each source row is read before it is
        // overwritten; a source off the screen gives black.
        const int64_t s = dy * py;
        for (int i = 0; i < y1 - y0; ++i) {
            const int y = dy > 0 ? y1 - 1 - i : y0 + i;
            const int64_t src = y - s;
            uint8_t* to = buf + Push2_Frame::offset(x0, y);
            if (src >= 0 && src < H) std::memmove(to, buf + Push2_Frame::offset(x0, int(src)), run);
            else std::memset(to, 0, run);
        }
    }
    if (dx != 0) {
        // Within a row: the pixels whose source is on the screen move (as
        // one overlapping copy), then the rest turn black.
        const int64_t s = dx * px;
        const int c0 = clamp_to(std::max<int64_t>(x0, s), x0, x1);
        const int c1 = clamp_to(std::min<int64_t>(x1, W + s), x0, x1);
        for (int y = y0; y < y1; ++y) {
            uint8_t* row = buf + Push2_Frame::offset(0, y);
            if (c0 < c1)
                std::memmove(row + size_t(c0) * 2, row + size_t(c0 - s) * 2, size_t(c1 - c0) * 2);
            if (c0 >= c1) {
                std::memset(row + size_t(x0) * 2, 0, run);
                continue;
            }
            std::memset(row + size_t(x0) * 2, 0, size_t(c0 - x0) * 2);
            std::memset(row + size_t(c1) * 2, 0, size_t(x1 - c1) * 2);
        }
    }
}

// ---------------------------------------------------------------- conversion

void Lumadeck_Instance::matrix(const uint8_t* data, int planes, int slot, bool bgr) {
    const Channels order = bgr ? Channels{2, 1, 0} : planes == 4 ? Channels{1, 2, 3} : Channels{0, 1, 2};
    convert("matrix", data, planes, slot, Area{0, 0, W, H}, order);
}

void Lumadeck_Instance::capture(const uint8_t* data, int planes, int w, int h, int slot) {
    convert("capture", data, planes, slot, Area{0, 0, w, h}, Channels{2, 1, 0});
}

bool Lumadeck_Instance::conversion_target(int slot, Area whole, uint8_t*& target, Area& area) {
    if (slot == WHOLE_SCREEN) {
        target = buffers->matrix_buf.data();
        area = whole;
        return true;
    }
    const Text_Matrix* m = create_text_matrix(name, slot, false);
    if (!m) {
        output()->err("prop: Invalid matrix: %d", slot);
        return false;
    }
    // In mode Push1 the area is the Push 1 matrix's.
    if (const Text_Matrix* current = get_text_matrix(OWN_MODE)) m = current;
    target = get_display_buf(OWN_MODE, CURRENT_BUFFER);
    area = Area{m->x_offs, m->y_offs, m->total_w, m->total_h};
    return true;
}

void Lumadeck_Instance::convert(const char* op, const uint8_t* data, int planes, int slot, Area whole,
                                Channels order) {
    uint8_t* target = nullptr;
    Area a;
    if (!data || !conversion_target(slot, whole, target, a)) return;
    output()->debug("%s: buffer: %d, instance: %d, w: %d, h: %d, xo: %d, yo: %d, addr: %p", op, current_buffer, slot,
                    a.w, a.h, a.x, a.y, static_cast<void*>(target));
    if (planes == 1) {
        for (int y = 0; y < H; ++y)
            std::memcpy(target + Push2_Frame::offset(0, y), data + size_t(y) * Push2_Frame::PIXEL_BYTES,
                        Push2_Frame::PIXEL_BYTES);
        display_updated = true;
        return;
    }
    if (planes != 3 && planes != 4) return;
    // The source is a 960-wide matrix: never more than 960 x 160 pixels of it are read.
    const int rows = std::min(a.h, H), cols = std::min(a.w, W);
    const int q0 = clamp_to(-int64_t(a.x), 0, std::max(cols, 0));
    const int q1 = clamp_to(int64_t(W) - a.x, q0, std::max(cols, q0));
    const bool fast = planes == 4 && order.r == 1 && order.g == 2 && order.b == 3;
    for (int r = 0; r < rows && q0 < q1; ++r) {
        const int64_t y = int64_t(a.y) + r;
        if (y < 0 || y >= H) continue;
        const uint8_t* src = data + size_t(get_matrix_index(q0, r, planes));
        uint8_t* dst = target + Push2_Frame::offset(a.x + q0, int(y));
        if (fast) {
            Pixel_Row::from_argb(src, dst, q1 - q0);
            continue;
        }
        for (int q = q0; q < q1; ++q, src += planes, dst += 2) put_rgb(dst, src[order.r], src[order.g], src[order.b]);
    }
    display_updated = true;
}

// ---------------------------------------------------------------- update lock

bool Lumadeck_Instance::update(int how) {
    // A resume refreshes matrices: the host's region comes before the mutex.
    Critical_Region region;
    std::unique_lock<std::mutex> lock(mutex);
    switch (how) {
    case LOCK:
        lock_once();
        return false;
    case UNLOCK:
        if (lock_count > 0 && --lock_count > 0) {
            output()->trace("Update lock count: %d", lock_count);
            return false;
        }
        if (updating) return false;
        break;
    case RESET:
        lock_count = 0;
        if (updating) return false;
        break;
    default:
        break;
    }
    return resume(lock);
}

// Called with the mutex held.
void Lumadeck_Instance::lock_once() {
    if (lock_count++ > 0) {
        output()->trace("Update lock count: %d", lock_count);
        return;
    }
    output()->trace("Locking: Copying current buffer from buffer: 0x%d", current_buffer);
    // Mode Matrix has a single buffer: there is nothing to copy or flip, and
    // the pairs keep their current buffers for when the mode changes.
    if (m_mode != Lumadeck::Mode::Matrix) {
        const uint8_t* from = get_display_buf(OWN_MODE, CURRENT_BUFFER);
        uint8_t* to = get_display_buf(OWN_MODE, current_buffer != 0 ? 0 : 1);
        output()->trace("Copying 0x%x->0x%x", unsigned(uintptr_t(from)), unsigned(uintptr_t(to)));
        std::memcpy(to, from, Push2_Frame::BLOCK_BYTES);
        current_buffer = current_buffer != 0 ? 0 : 1;
    }
    for (auto& m : matrices)
        if (m) m->p2_updating(false);
    updating = false;
    ++lock_generation;
}

bool Lumadeck_Instance::resume(std::unique_lock<std::mutex>& lock) {
    const uint64_t generation = lock_generation;
    lock.unlock();
    for (auto& m : matrices) {
        if (!m) continue;
        m->p2_updating(true);
        if (slot_matrices_draw(m_mode)) m->refresh(false, true, "update");
    }
    output()->trace("Resuming update");
    // A lock taken while the matrices refreshed stays in force.
    lock.lock();
    if (lock_generation == generation) updating = true;
    return true;
}

// ---------------------------------------------------------------- refresh

bool Lumadeck_Instance::refresh_matrix(Text_Matrix& m, bool timer, bool force, const std::string& caller,
                                       const char* label, bool& updated) {
    const int n = m.refresh(timer, force, "update_matrixes");
    const bool drew = m.update_display;
    m.update_display = false;
    if (drew) updated = true;
    if ((n != 0 || drew) && engine && engine->log_render() == 1)
        output()->info("update_matrixes: caller: %s, index: %s, matrix_updated: %d, updated: %d, num_updated: %d, "
                       "force: %d",
                       caller.c_str(), label, drew, updated, n, force);
    return drew;
}

bool Lumadeck_Instance::update_matrixes(bool timer, bool force, const std::string& caller) {
    Critical_Region region;
    const bool log = engine && engine->log_render() == 1;
    if (log) output()->debug("update_matrixes: timer: %d, force: %d", timer, force);
    bool updated = false;
    const bool slots = slot_matrices_draw(m_mode);
    static const char* const labels[MATRIX_SLOTS] = {"0", "1", "2", "3"};
    for (int slot = 0; slot < MATRIX_SLOTS && slots; ++slot) {
        Text_Matrix* m = matrices[slot].get();
        if (!m) continue;
        if (force) m->update(nullptr, 0, 0, m->cells_x, m->cells_y, [](Text_Cell& cell) { cell.dirty = true; });
        refresh_matrix(*m, timer, force, caller, labels[slot], updated);
    }
    if (p1_matrix && !slots) refresh_matrix(*p1_matrix, timer, force, caller, "push1", updated);
    if (log) output()->debug("update_matrixes: updated: %d", updated);
    return updated;
}

bool Lumadeck_Instance::redraw(bool force) {
    Critical_Region region;
    output()->debug("redraw: force: %d", force);
    const bool drew = update_matrixes(false, force, "redraw");
    if (drew) update(RESET);
    return drew;
}

bool Lumadeck_Instance::update_timers_2() {
    Critical_Region region;
    bool changed = false;
    for (auto& m : matrices) {
        if (m && slot_matrices_draw(m_mode) && m->update_timers_2()) changed = true;
    }
    if (changed) display_updated = true;
    return changed;
}

void Lumadeck_Instance::dump() {
    Critical_Region region;
    output()->info("Instance: %d, Mode: %d, update: %d, lock_count: %d", index, static_cast<int>(m_mode),
                   bool(updating), lock_count);
    if (m_mode == Lumadeck::Mode::Push1 && p1_matrix) {
        p1_matrix->dump();
        return;
    }
    for (auto& m : matrices)
        if (m) m->dump();
}

// ---------------------------------------------------------------- snapshot

bool Lumadeck_Instance::snapshot(const char* name) {
    if (name && *name) return snapshot_to_matrix(name);
    return write_snapshot_file(get_display_buf(OWN_MODE, CURRENT_BUFFER));
}

bool Lumadeck_Instance::write_snapshot_file(const uint8_t* frame) {
    const char* path = std::getenv(SNAPSHOT_PATH_ENV);
    if (!path || !*path) path = SNAPSHOT_PATH;
    // The path is in a shared folder: whatever another account put there is
    // replaced, not written through.
    Replacing_File file(path);
    if (FILE* f = file.stream()) {
        std::fputs("uint8 p_banner_buf[] = {\n", f);
        write_byte_values(frame, f);
        std::fputs("};", f);
    }
    if (!file.commit()) {
        output()->err("Cannot open snapshot file");
        return false;
    }
    return true;
}

// The frame a snapshot copies, as the name chooses it: "Z" the buffer that
// is not current, "P" what the display-sharing library shows (fetched into
// scratch), else the current buffer.
const uint8_t* Lumadeck_Instance::snapshot_source(const char* name, uint8_t* scratch, int& buffer, bool& p2) {
    buffer = current_buffer;
    if (std::strchr(name, 'Z')) {
        output()->info("Use other buffer");
        buffer = current_buffer != 0 ? 0 : 1;
        return get_display_buf_to_render(OWN_MODE, CURRENT_BUFFER, true);
    }
    if (std::strchr(name, 'P')) {
        output()->trace("Use P2 renderd buffer2");
        p2 = true;
        if (Push2_USB* usb = engine ? engine->get_USB() : nullptr) usb->get_zem_display_buf(scratch);
        return scratch;
    }
    return get_display_buf(OWN_MODE, CURRENT_BUFFER);
}

bool Lumadeck_Instance::snapshot_to_matrix(const char* name) {
    Jit_Frame_Matrix target(gensym(name));
    // While the app menu shows, its picture is what a snapshot copies; the
    // manager's lock keeps the menu alive meanwhile.
    Instance_Manager* manager = Instance_Manager::instance();
    std::optional<Instance_Manager::Lock> menu_lock;
    if (manager) menu_lock.emplace(*manager);
    std::vector<uint8_t> scratch(std::strchr(name, 'P') ? Push2_Frame::BLOCK_BYTES : 0, 0);
    int buffer = 0;
    bool p2 = false;
    const uint8_t* source = snapshot_source(name, scratch.data(), buffer, p2);
    if (manager && manager->is_menu_shown() && manager->menu())
        source = manager->menu()->get_display_buf_to_render(OWN_MODE, CURRENT_BUFFER, false);
    output()->debug("snapshot matrix: %s, found: %d, buffer: %d, p2: %d, addr: 0x%x", name, target.found(), buffer, p2,
                    unsigned(uintptr_t(source)));
    if (!target.lock()) return false;
    if (!target.has_size(W, H)) {
        output()->err("snapshot: Unsupported matrix size: %s %ldx%ld", name, target.width(), target.height());
        return false;
    }
    const size_t needed = size_t(W) * H * SNAPSHOT_PLANES;
    if (!target.check_frame(*output(), "snapshot", {SNAPSHOT_PLANES}, needed)) return false;
    uint8_t* out = target.data();
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x, out += SNAPSHOT_PLANES) {
            const uint8_t* px = source + Push2_Frame::offset(x, y);
            const unsigned v = unsigned(px[0]) | unsigned(px[1]) << 8;
            out[0] = OPAQUE;
            out[1] = widen(v & 0x1F, 31.0f);
            out[2] = widen((v >> 5) & 0x3F, 63.0f);
            out[3] = widen(v >> 11, 31.0f);
        }
    }
    return true;
}

// ---------------------------------------------------------------- Push 1 display sysex

// A display sysex list writes or clears one line of the Push 1 display.
// Anything that is not one changes nothing: the area is blackened for the
// full-width lines only once a valid line is on its way.
bool Lumadeck_Instance::sysex(const AtomList& list) {
    IMAX_Lumadeck_Output* out = output();
    out->debug("list: %d: %s", int(list.size()), list.to_string_test().c_str());
    if (m_mode != Lumadeck::Mode::Push1 || !p1_matrix) return false;
    const Push1_Sysex message(list);
    switch (message.command) {
    case Push1_Sysex::Command::NotDisplay: return false;
    case Push1_Sysex::Command::Unknown: return true;
    case Push1_Sysex::Command::ClearLine:
        out->debug("clear line: %d", clamp_to(message.row, INT32_MIN, INT32_MAX));
        break;
    case Push1_Sysex::Command::WriteLine:
        out->debug("write line: %d", clamp_to(message.row, INT32_MIN, INT32_MAX));
        break;
    }
    Text_Matrix& m = *p1_matrix;
    const bool clear = message.command == Push1_Sysex::Command::ClearLine;
    if (!clear && (!message.row_valid() || message.row >= m.cells_y)) {
        out->err("sysex: Invalid row: %lld", static_cast<long long>(message.row));
        return false;
    }
    // Kept within the int range, where a row outside the grid stays outside.
    const int row = clamp_to(message.row, INT32_MIN, INT32_MAX);
    switch_geometry(m, true);
    if (clear) {
        // Outside the grid each block is reported by the drawing itself.
        for (int b = 0; b < Push1_Layout::BLOCKS; ++b) m.draw_text(b, row, "", true, false);
        return true;
    }
    for (const Push1_Sysex::Block& block : message.blocks) write_p1_block(m, block, row);
    return true;
}

// Draws the block's text when it changed, and paints its control codes
// every time. A cell still waiting for the refresh is drawn now as well:
// drawn later from its text, which has blanks for the codes, it would
// paint over the glyphs.
void Lumadeck_Instance::write_p1_block(Text_Matrix& m, const Push1_Sysex::Block& block, int row) {
    const Text_Cell* cell = m.get_cell(block.column, row);
    if (!cell) return;
    const char* text = block.chars.text();
    output()->debug("x: %d, y: %d, current: '%s', new: '%s'", block.column, row, cell->text.c_str(), text);
    if (cell->text != text || cell->dirty) m.draw_text(block.column, row, text, true, false);
    uint8_t* buf = get_display_buf(OWN_MODE, CURRENT_BUFFER);
    for (int i = 0; i < int(block.chars.size()); ++i) {
        const unsigned char code = block.chars.code(i);
        if (code != Push1_Text::NO_CODE) m.render_p1_char(buf, block.column, row, i, code);
    }
}

bool Lumadeck_Instance::render_p1_char(int col, int row, int index, unsigned char code) {
    Text_Matrix* m = get_text_matrix(OWN_MODE);
    if (!m) return false;
    return m->render_p1_char(get_display_buf(OWN_MODE, CURRENT_BUFFER), col, row, index, code);
}
