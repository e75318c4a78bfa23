// What the controller link reads from the master object of the app group, at
// every use: whether the master runs under the DAW with the display-sharing
// library in use, whether frames go out as asynchronous transfers, and
// whether the refresh cycle logs its detailed lines. The Max object
// implements it; the link holds it without owning it.
#pragma once

class IPush2_Master {
public:
    // The getters carry a get_ prefix because the object keeps these values
    // in fields of the plain names (its attributes live at field offsets).
    virtual bool get_live_master() const = 0;
    virtual long get_async() const = 0;
    virtual long get_log_render() const = 0;

protected:
    ~IPush2_Master() = default;
};
