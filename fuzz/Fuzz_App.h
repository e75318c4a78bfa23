// A registered app for the fuzz target: what the instance manager reads of
// a host object, over an engine the fuzz entry made.
#pragma once

#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Master.h"

class Fuzz_App final : public Lumadeck_Master {
public:
    Fuzz_App(Lumadeck* engine, IMAX_Lumadeck_Output* output) : engine(engine), out(output) {}

    Lumadeck* display() const override { return engine; }
    IMAX_Lumadeck_Output* output() const override { return out; }
    long period() const override { return 100; }
    long m4l() const override { return 0; }
    int index() const override { return 0; }
    int object_count() const override { return 1; }
    long log_render() const override { return 1; }
    bool get_live_master() const override { return false; }
    long get_async() const override { return 0; }

private:
    Lumadeck* engine;
    IMAX_Lumadeck_Output* out;
};
