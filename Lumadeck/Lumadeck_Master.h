// What a display engine reads of the host object that owns it. The object
// implements this; the engine holds it without owning it.
#pragma once

class Lumadeck_Master {
public:
    // The object's number in the process: 0 for the first object, counting up.
    virtual int index() const = 0;
    // The process's object counter: how many objects have been made so far.
    virtual int object_count() const = 0;
    // The object's log_render attribute: non-zero adds the detailed refresh log lines.
    virtual long log_render() const = 0;

protected:
    ~Lumadeck_Master() = default;
};
