// The display-sharing library as the controller link binds it: loaded by
// file name, its eight libusb_zem_ calls resolved by name, the handshake
// made, and the library accepted only when it answers version 130 or later
// and has every call. An accepted library stays loaded while this object
// lives; one that was loaded and refused stays loaded and is never called.
//
// Where it is looked for: the file named by the environment variable
// ZEM_CUSTOM_LIBUSB when that is set and not empty (tests and tools that
// must not depend on where their executable lies), otherwise the places of
// Util::load_custom_libusb().
//
// Every call does nothing (and answers 0 or null) unless the library was
// accepted. None takes a lock; neither do the library's own calls.
#pragma once

#include <cstdint>

#include "Zem_Handshake.h"
#include "libusb_zem.h"

class IMAX_Lumadeck_Output;

class Zem_Library {
public:
    static constexpr const char* PATH_VARIABLE = "ZEM_CUSTOM_LIBUSB";
    // Handing this code over lets the library accept libusb_zem_use_shared_buffer later.
    static constexpr int HANDSHAKE = Zem_Handshake::CODE;
    // Older libraries take a viewport without app index and show flag.
    static constexpr int MIN_VERSION = Zem_Handshake::VERSION;

    Zem_Library() = default;
    ~Zem_Library();
    Zem_Library(const Zem_Library&) = delete;
    Zem_Library& operator=(const Zem_Library&) = delete;

    // Loads and resolves, logging each step; true when accepted. Meant to
    // run once per object: a second call finds the library already bound.
    bool bind(IMAX_Lumadeck_Output& log);
    bool accepted() const { return is_accepted; }
    // What libusb_zem_get_version answered; 0 when it was not called.
    int version() const { return version_number; }

    void use_shared_buffer(int on) const;
    int is_push2_open() const;
    void heartbeat() const;
    void viewport(int app, int show, int x, int y, int w, int h, int xo, int yo, int fade) const;
    // fetch 0: the whole masked frame in buf goes to the library's back
    // render buffer; fetch 1: the library's store buffer comes into buf.
    void fill_buf(uint8_t* buf, int fetch) const;
    // The shared record, or null (not accepted, or the process has none).
    const uint8_t* state() const;

private:
    // Typed from the library's own declarations: a call whose signature
    // changes there no longer builds here.
    using Use_Shared_Buffer = decltype(&libusb_zem_use_shared_buffer);
    using Is_Push2_Open = decltype(&libusb_zem_is_push2_open);
    using Heartbeat = decltype(&libusb_zem_heartbeat);
    using Viewport = decltype(&libusb_zem_viewport);
    using Fill_Buf = decltype(&libusb_zem_fill_buf);
    using Get_Version = decltype(&libusb_zem_get_version);
    using Set_Store_Rendered = decltype(&libusb_zem_set_store_rendered);
    using Get_State = decltype(&libusb_zem_get_state);

    void* load() const;
    bool resolve_first(IMAX_Lumadeck_Output& log);
    bool resolve_rest();
    template <typename Call>
    bool resolve(const char* name, Call& call);

    void* library = nullptr;
    bool is_accepted = false;
    int version_number = 0;

    Use_Shared_Buffer use_shared_buffer_call = nullptr;
    Is_Push2_Open is_push2_open_call = nullptr;
    Heartbeat heartbeat_call = nullptr;
    Viewport viewport_call = nullptr;
    Fill_Buf fill_buf_call = nullptr;
    Get_Version get_version_call = nullptr;
    // Required of an accepted library, though the link never calls it.
    Set_Store_Rendered set_store_rendered_call = nullptr;
    Get_State get_state_call = nullptr;
};
