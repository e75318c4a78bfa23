// Stand-ins for the host object as the display library sees it.
//
// Fake_Master: the values an engine reads of its object, set directly by
// the test; display() and output() are whatever the test puts there.
//
// Fake_App: one app as a host object makes it: its own recording output and
// display engine (made after the process-wide instance manager, if any),
// the object's open and close handlers, and on destruction what the
// object's destructor does (unregister under m4l, close with final set,
// engine close when the manager says so, the manager forgets the app, then
// the engine goes).
//
//     Fake_App notes("Notes");
//     ASSERT_TRUE(notes.open());          // Instance_Manager::open, then Lumadeck::open
//     notes.out.messages();               // "control_surface ", "active 1 0", "master 1", ...
#pragma once

#include <memory>
#include <string>

#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Master.h"
#include "Recording_Output.h"

class Fake_Master : public Lumadeck_Master {
public:
    Lumadeck* display() const override { return display_ptr; }
    IMAX_Lumadeck_Output* output() const override { return output_ptr; }
    long period() const override { return period_ms; }
    long m4l() const override { return m4l_on; }
    int index() const override { return object_index; }
    int object_count() const override { return objects; }
    long log_render() const override { return log; }
    bool get_live_master() const override { return live_master; }
    long get_async() const override { return async; }

    Lumadeck* display_ptr = nullptr;
    IMAX_Lumadeck_Output* output_ptr = nullptr;
    long period_ms = 1500;
    long m4l_on = 0;
    int object_index = 0;
    int objects = 1;
    long log = 0;
    bool live_master = false;
    long async = 0;
};

class Fake_App final : public Fake_Master {
public:
    explicit Fake_App(const std::string& name, const std::string& version = "1.0", bool m4l = false);
    ~Fake_App();
    Fake_App(const Fake_App&) = delete;
    Fake_App& operator=(const Fake_App&) = delete;

    // The object's `open` message: true when the display engine opened.
    bool open();
    // The object's `close` message.
    void close();

    const std::string name;
    const std::string version;
    Recording_Output out;
    std::unique_ptr<Lumadeck> engine;

private:
    void close_display(bool final);

    // The objects made so far in the process, as the host object counts them.
    static int made;
};
