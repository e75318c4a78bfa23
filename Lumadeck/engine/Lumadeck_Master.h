// What the display library reads of the host object that owns a display
// engine: the engine itself, the object's output adapter, its number and
// attributes, and (as the controller link's master) what the link reads.
// The object implements this; the engine, the instance manager and the link
// hold it without owning it.
#pragma once

#include "link/IPush2_Master.h"

class IMAX_Lumadeck_Output;
class Lumadeck;

class Lumadeck_Master : public IPush2_Master {
public:
    // The object's display engine; null only while it is being made or freed.
    virtual Lumadeck* display() const = 0;
    // The object's output adapter: app messages leave on its outlet 1.
    virtual IMAX_Lumadeck_Output* output() const = 0;
    // The refresh clock's period in ms (the `period` attribute).
    virtual long period() const = 0;
    // The `m4l` attribute: the object runs under the DAW.
    virtual long m4l() const = 0;
    // The object's number in the process: 0 for the first object, counting up.
    virtual int index() const = 0;
    // The process's object counter: how many objects have been made so far.
    virtual int object_count() const = 0;
    // The object's log_render attribute: non-zero adds the detailed refresh log lines.
    virtual long log_render() const = 0;

    long get_log_render() const override { return log_render(); }

protected:
    ~Lumadeck_Master() = default;
};
