// The plug-in zem-host is tested with: class "zemtest", two inlets, two
// outlets. Loading it posts "zemtest loaded, max V" (V: the host version in
// hexadecimal) without object.
//
//   new t zemtest ARGS...   posts "created: ARGS" (the arguments as text); with
//                           "anonymous" first, every console line of the
//                           object names no object, as qor_zem's do
//   echo ATOMS...           "echo ATOMS" on the outlet numbered like the inlet it came in by
//   int / float / list      sent back on outlet 0 as outlet_int / "float" / outlet_list
//   post TEXT... / error TEXT...   a console line / an error line with the text
//   two_lines               one console post holding two lines
//   later MS                after MS: "tick" on outlet 0, and a deferred "deferred" on outlet 0
//   fail_later MS           the same, and the tick also posts the error line "late",
//                           the deferred call the error line "later"
//   pixel NAME X Y          "pixel NAME A R G B" of the named matrix's cell, or an error line
//   usb_frame V             sends one frame, every pixel byte V, to the controller
//                           through libusb; answers "usb_frame 1" or "usb_frame 0"
//   (free)                  posts "freed"
#include <libusb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "link/Push2_Device.h"
#include "Push2_Frame.h"
#include "jit_host.h"
#include "max_host.h"

namespace {

struct Plug {
    t_object ob;
    void* outlets[2];
    void* proxy;
    long inlet;
    t_clock* clock;
    bool fail_on_tick;
    t_object* speaker;  // the object its console lines name: itself, or none
};

constexpr const char* CLASS_NAME = "zemtest";

std::string text_of(long ac, const atom* av) {
    long size = 0;
    char* text = nullptr;
    atom_gettext(ac, av, &size, &text, 0);
    std::string out = text ? text : "";
    sysmem_freeptr(text);
    return out;
}

void deferred(Plug* x, symbol* failing, short, atom*) {
    outlet_anything(x->outlets[0], gensym("deferred"), 0, nullptr);
    if (failing) object_error(x->speaker, "%s", "later");
}

void tick(Plug* x) {
    outlet_anything(x->outlets[0], gensym("tick"), 0, nullptr);
    if (x->fail_on_tick) object_error(x->speaker, "%s", "late");
    defer(x, as_method(&deferred), x->fail_on_tick ? gensym("failing") : nullptr, 0, nullptr);
    x->fail_on_tick = false;
}

void* plug_new(symbol*, long ac, atom* av) {
    auto* x = static_cast<Plug*>(object_alloc(class_findbyname(gensym("box"), gensym(CLASS_NAME))));
    if (!x) return nullptr;
    x->outlets[1] = outlet_new(x, nullptr);
    x->outlets[0] = outlet_new(x, nullptr);
    x->proxy = proxy_new(x, 1, &x->inlet);
    x->clock = clock_new(x, as_method(&tick));
    x->fail_on_tick = false;
    const bool anonymous = ac > 0 && av[0].a_type == A_SYM && atom_getsym(&av[0]) == gensym("anonymous");
    x->speaker = anonymous ? nullptr : &x->ob;
    object_post(x->speaker, "%s", ("created: " + text_of(ac, av)).c_str());
    return x;
}

void plug_free(Plug* x) {
    object_post(x->speaker, "%s", "freed");
    clock_unset(x->clock);
    object_free(x->clock);
    object_free(x->proxy);
}

void echo(Plug* x, symbol* s, long ac, atom* av) {
    const long inlet = proxy_getinlet(&x->ob);
    outlet_anything(x->outlets[inlet == 1 ? 1 : 0], s, short(ac), av);
}

void int_in(Plug* x, t_atom_long v) { outlet_int(x->outlets[0], v); }

void float_in(Plug* x, double v) {
    atom a;
    atom_setfloat(&a, v);
    outlet_anything(x->outlets[0], gensym("float"), 1, &a);
}

void list_in(Plug* x, symbol*, long ac, atom* av) { outlet_list(x->outlets[0], nullptr, short(ac), av); }

void post_in(Plug* x, symbol*, long ac, atom* av) { object_post(x->speaker, "%s", text_of(ac, av).c_str()); }

void error_in(Plug* x, symbol*, long ac, atom* av) { object_error(x->speaker, "%s", text_of(ac, av).c_str()); }

void two_lines(Plug* x) { object_post(x->speaker, "%s", "first\nsecond\n"); }

void later(Plug* x, t_atom_long ms) { clock_fdelay(x->clock, double(ms)); }

void fail_later(Plug* x, t_atom_long ms) {
    x->fail_on_tick = true;
    later(x, ms);
}

void pixel(Plug* x, symbol*, long ac, atom* av) {
    symbol* name = ac > 0 ? atom_getsym(&av[0]) : gensym("");
    const long px = ac > 1 ? long(atom_getlong(&av[1])) : 0, py = ac > 2 ? long(atom_getlong(&av[2])) : 0;
    void* m = jit_object_findregistered(name);
    if (!m || !jit_object_method(m, gensym("class_jit_matrix"))) {
        object_error(&x->ob, "%s", ("pixel: no matrix " + std::string(name->s_name)).c_str());
        return;
    }
    t_jit_matrix_info info;
    jit_object_method(m, gensym("getinfo"), &info);
    if (px < 0 || py < 0 || px >= info.dim[0] || py >= info.dim[1] || info.planecount != 4) {
        object_error(&x->ob, "%s", "pixel: outside");
        return;
    }
    const auto* cell = static_cast<const uint8_t*>(jit_object_method(m, gensym("getdata"))) + py * info.dimstride[1] +
                       px * info.dimstride[0];
    atom out[5];
    atom_setsym(&out[0], name);
    for (int p = 0; p < 4; ++p) atom_setlong(&out[1 + p], cell[p]);
    outlet_anything(x->outlets[0], gensym("pixel"), 5, out);
}

bool send_frame(uint8_t value) {
    libusb_context* ctx = nullptr;
    if (libusb_init(&ctx) != 0) return false;
    bool sent = false;
    if (libusb_device_handle* h = libusb_open_device_with_vid_pid(ctx, Push2_Device::VENDOR_ID, Push2_Device::PRODUCT_ID)) {
        if (libusb_claim_interface(h, Push2_Device::INTERFACE) == 0) {
            std::vector<uint8_t> header(Push2_Frame::HEADER, Push2_Frame::HEADER + Push2_Frame::HEADER_BYTES);
            std::vector<uint8_t> block(Push2_Frame::BLOCK_BYTES, value);
            Push2_Frame::mask(block.data(), block.data());
            int done = 0;
            sent = libusb_bulk_transfer(h, Push2_Device::DISPLAY_ENDPOINT, header.data(), int(header.size()), &done,
                                        Push2_Device::TIMEOUT_MS) == 0 &&
                   libusb_bulk_transfer(h, Push2_Device::DISPLAY_ENDPOINT, block.data(), int(block.size()), &done,
                                        Push2_Device::TIMEOUT_MS) == 0;
            libusb_release_interface(h, Push2_Device::INTERFACE);
        }
        libusb_close(h);
    }
    libusb_exit(ctx);
    return sent;
}

void usb_frame(Plug* x, t_atom_long value) {
    atom ok;
    atom_setlong(&ok, send_frame(uint8_t(value)) ? 1 : 0);
    outlet_anything(x->outlets[0], gensym("usb_frame"), 1, &ok);
}

}  // namespace

// The host looks the entry point up as "main"; C++ reserves that name for
// the program's own entry, so the symbol name is given to the linker.
extern "C" __attribute__((visibility("default"))) void plugin_entry(void*) __asm__("main");

void plugin_entry(void*) {
    t_class* c = class_new(CLASS_NAME, as_method(&plug_new), as_method(&plug_free), sizeof(Plug), nullptr, A_GIMME, 0);
    class_addmethod(c, as_method(&echo), "echo", A_GIMME, 0);
    class_addmethod(c, as_method(&int_in), "int", A_LONG, 0);
    class_addmethod(c, as_method(&float_in), "float", A_FLOAT, 0);
    class_addmethod(c, as_method(&list_in), "list", A_GIMME, 0);
    class_addmethod(c, as_method(&post_in), "post", A_GIMME, 0);
    class_addmethod(c, as_method(&error_in), "error", A_GIMME, 0);
    class_addmethod(c, as_method(&two_lines), "two_lines", 0);
    class_addmethod(c, as_method(&later), "later", A_LONG, 0);
    class_addmethod(c, as_method(&fail_later), "fail_later", A_LONG, 0);
    class_addmethod(c, as_method(&pixel), "pixel", A_GIMME, 0);
    class_addmethod(c, as_method(&usb_frame), "usb_frame", A_LONG, 0);
    class_register(gensym("box"), c);
    char banner[64];
    snprintf_zero(banner, sizeof banner, "zemtest loaded, max %x", unsigned(static_cast<unsigned short>(maxversion())));
    object_post(nullptr, "%s", banner);
}
