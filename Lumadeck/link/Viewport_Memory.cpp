/*
 * Keeps under its mutex the last viewport values asked of each app, merges -1 fields into what was
 * known, and replays them through a writer after copying them out.
 */
#include "link/Viewport_Memory.h"

#include "libusb/Shared_Record.h"

static_assert(shared_state::MAX_APPS == 8, "one remembered viewport for each of the record's");

namespace {

constexpr int KEEP = Record_Value::UNCHANGED;

void take(int value, int& kept) {
    if (value != KEEP) kept = value;
}

}  // namespace

void Viewport_Memory::note(int app, int show, int x, int y, int w, int h, int xo, int yo, int fade) {
    // The library refuses any other index, and so changes nothing.
    if (app < Record_Value::ALL_APPS || app >= APPS) return;
    std::lock_guard<std::mutex> lock(mutex);
    for (int each = 0; each < APPS; ++each) {
        if (app != Record_Value::ALL_APPS && app != each) continue;
        // An app noted for the first time starts hidden with every field at -1, so a value never
        // given is written back as -1.
        Viewport& v = apps[each].emplace(apps[each].value_or(Viewport{0, KEEP, KEEP, KEEP, KEEP, KEEP, KEEP, KEEP}));
        v.show = show != 0 ? 1 : 0;
        take(x, v.x), take(y, v.y), take(w, v.w), take(h, v.h), take(xo, v.xo), take(yo, v.yo);
        v.fade = fade;
    }
}

void Viewport_Memory::forget() {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& app : apps) app.reset();
}

bool Viewport_Memory::knows(int app) const {
    std::lock_guard<std::mutex> lock(mutex);
    return app >= 0 && app < APPS && apps[app].has_value();
}

void Viewport_Memory::write_back(const Writer& write) const {
    std::array<std::optional<Viewport>, APPS> known;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Copied so that the writer runs without the lock, and a note from another thread never
        // waits on the library.
        known = apps;
    }
    for (int app = 0; app < APPS; ++app)
        if (known[app]) write(app, *known[app]);
}
