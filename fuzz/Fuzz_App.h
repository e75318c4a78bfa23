// A registered app for the fuzz target: what the instance manager and the
// display engine read of a host object. Each one takes the next object
// number, as the host numbers its objects, so that two engines never name
// their matrices alike.
#pragma once

#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Master.h"

class Fuzz_App final : public Lumadeck_Master {
public:
    explicit Fuzz_App(IMAX_Lumadeck_Output* output) : number(made++), out(output) {}

    // The engine the app shows: made after the app, since it reads the app's number.
    void set_display(Lumadeck* display) { engine = display; }

    Lumadeck* display() const override { return engine; }
    IMAX_Lumadeck_Output* output() const override { return out; }
    long period() const override { return 100; }
    long m4l() const override { return 0; }
    int index() const override { return number; }
    int object_count() const override { return made; }
    long log_render() const override { return 1; }
    bool get_live_master() const override { return false; }
    long get_async() const override { return 0; }

private:
    inline static int made = 0;
    int number;
    Lumadeck* engine = nullptr;
    IMAX_Lumadeck_Output* out;
};
