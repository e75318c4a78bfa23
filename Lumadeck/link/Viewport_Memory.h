// What the link last asked of each app's viewport in the shared record:
// where it is, what of the app's frame it shows, whether it shows, and its
// fade. The record keeps its values only while sharing goes on as it is; a
// display process that starts again, or one that starts while the app
// holds the controller itself, would otherwise show the app's picture
// faded out or not at all. Sharing that starts again writes these back.
//
// Values are kept as the library takes them: -1 in x to yo leaves what was
// there (so a value never given stays unknown and is written back as -1),
// show and fade are always taken; app -1 addresses every app.
//
// Viewport calls come from the app's threads without the link's lock, and
// the link writes them back under its own: a lock of its own guards them.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <optional>

class Viewport_Memory {
public:
    struct Viewport {
        int show;
        int x, y, w, h, xo, yo;
        int fade;
    };
    using Writer = std::function<void(int app, const Viewport&)>;

    void note(int app, int show, int x, int y, int w, int h, int xo, int yo, int fade);
    // Nothing is known any more: the display was closed.
    void forget();
    bool knows(int app) const;
    // Every viewport that was set, in app order.
    void write_back(const Writer& write) const;

private:
    static constexpr int APPS = 8;

    mutable std::mutex mutex;
    std::array<std::optional<Viewport>, APPS> apps;
};
