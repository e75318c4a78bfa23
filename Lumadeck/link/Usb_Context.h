// One hold on libusb's default context. libusb counts its initialisations,
// and the context lives while one of them is not yet ended; each instance
// of this class holds at most one and ends it when let go of or destroyed.
// The link keeps one while it holds the controller or shares the display,
// and takes a short one of its own for a probe or a listing of the bus.
#pragma once

class IMAX_Lumadeck_Output;

class Usb_Context {
public:
    Usb_Context() = default;
    ~Usb_Context();
    Usb_Context(const Usb_Context&) = delete;
    Usb_Context& operator=(const Usb_Context&) = delete;

    // Initialises libusb unless held already; true when held. A failure goes
    // to `errors`, its line led by `caller` (empty, or "name: ").
    bool hold(IMAX_Lumadeck_Output& errors, const char* caller = "");
    // Ends the initialisation this instance holds, if any.
    void let_go();
    bool held() const { return is_held; }

private:
    bool is_held = false;
};
