// The host application's programming interface, as this project's stand-in
// runtime provides it: symbols, atoms, memory, objects and classes,
// attributes, outlets and inlets, console, clocks, deferral and the critical
// region. The plug-in and the support library call only what is declared here.
#pragma once

#include <stddef.h>
#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define HOST_API __attribute__((visibility("default")))
#else
#define HOST_API
#endif

typedef long t_atom_long;    // the host's long integer: 64 bits on this platform
typedef double t_atom_float;
typedef long t_max_err;      // 0 = no error
typedef void* (*method)();   // methods are registered untyped and called by their declared argument types

enum { MAX_ERR_NONE = 0, MAX_ERR_GENERIC = -1, MAX_ERR_INVALID_PTR = -2 };

// Interned text. Equal texts give the same pointer; never freed.
typedef struct symbol {
    const char* s_name;
    void* s_thing;
} symbol, t_symbol;

// Atom kinds, also used to declare method arguments.
enum e_atomtype {
    A_NOTHING = 0,
    A_LONG,
    A_FLOAT,
    A_SYM,
    A_OBJ,
    A_DEFLONG,   // optional long, 0 when absent
    A_DEFFLOAT,  // optional float, 0.0 when absent
    A_DEFSYM,    // optional symbol, empty symbol when absent
    A_GIMME,     // (object, selector, argc, argv)
    A_CANT       // host-internal method, reached only through object_method
};

typedef union word {
    t_atom_long w_long;
    t_atom_float w_float;
    symbol* w_sym;
    void* w_obj;
} word;

typedef struct atom {
    short a_type;
    word a_w;
} atom, t_atom;

struct maxclass;
typedef struct maxclass t_class;

// Every host object starts with this header. Plug-in objects embed it as
// their first member and are allocated by object_alloc.
typedef struct object {
    t_class* o_class;
    void* o_host;    // the runtime's bookkeeping for this object
} t_object;

typedef void* t_clock;
typedef long t_critical;

// --- symbols and atoms ---
HOST_API symbol* gensym(const char* text);
HOST_API t_max_err atom_setlong(atom* a, t_atom_long v);
HOST_API t_max_err atom_setfloat(atom* a, double v);
HOST_API t_max_err atom_setsym(atom* a, symbol* s);
HOST_API t_atom_long atom_getlong(const atom* a);    // a float truncates; a symbol gives 0
HOST_API t_atom_float atom_getfloat(const atom* a);  // a symbol gives 0.0
HOST_API symbol* atom_getsym(const atom* a);         // a number gives the empty symbol
// Renders atoms as text separated by blanks, in memory from sysmem_newptr
// (caller frees it). *text may be null on entry; *textsize receives the size
// with the terminator.
HOST_API t_max_err atom_gettext(long ac, const atom* av, long* textsize, char** text, long flags);
// Parses text into atoms (integers, floats, symbols) in a freshly allocated
// block from sysmem_newptr. A non-null *av is freed first. *ac receives the count.
HOST_API t_max_err atom_setparse(long* ac, atom** av, const char* parsestr);

// --- memory ---
HOST_API void* sysmem_newptr(long size);
HOST_API void* sysmem_newptrclear(long size);
HOST_API void sysmem_freeptr(void* ptr);

// --- text helpers: bounded, always terminated ---
HOST_API char* snprintf_zero(char* buffer, size_t count, const char* format, ...);
HOST_API char* strncpy_zero(char* dst, const char* src, long size);

// --- classes and objects ---
HOST_API t_class* class_new(const char* name, method mnew, method mfree, long size, method mmenu, short type, ...);
// Argument types follow the name, ending with A_NOTHING (0).
HOST_API t_max_err class_addmethod(t_class* c, method m, const char* name, ...);
HOST_API t_max_err class_addattr(t_class* c, t_object* attr);
HOST_API t_max_err class_register(symbol* name_space, t_class* c);
HOST_API t_class* class_findbyname(symbol* name_space, symbol* classname);
HOST_API void* object_alloc(t_class* c);
HOST_API t_max_err object_free(void* x);
// Calls a method of an object by name. Handles A_CANT methods with up to
// five pointer-sized arguments, and the attribute method "getname". As many
// arguments are read as the method of that name takes: "getname" 0,
// "fileusage" 1, "assist" and "notify" 4, any other name 5.
HOST_API void* object_method(void* x, symbol* s, ...);
// The host-internal "assist" method: assist(x, box, place, index, text)
// with place ASSIST_INLET or ASSIST_OUTLET and a text buffer of
// ASSIST_STRING_MAX bytes that the method fills or leaves as it is.
enum { ASSIST_INLET = 1, ASSIST_OUTLET = 2, ASSIST_STRING_MAX = 512 };
HOST_API t_max_err object_attach_byptr_register(void* x, void* object_to_attach, symbol* name_space);
HOST_API t_object* newinstance(symbol* s, short argc, const atom* argv);
HOST_API void freeobject(t_object* x);

// --- attributes ("long" fields at an offset of the object) ---
enum { ATTR_FLAGS_NONE = 0 };
HOST_API t_object* attr_offset_new(const char* name, symbol* type, long flags, method mget, method mset, long offset);
// Index of the first attribute argument (a symbol starting with '@'), or argc.
HOST_API long attr_args_offset(short ac, const atom* av);
// Stores the "@name value" pairs into the object's attribute fields without notification.
HOST_API void attr_args_process(void* x, short ac, const atom* av);

// --- outlets and inlets ---
// Each new outlet is placed to the left of the ones already made: the last
// made is outlet 0.
HOST_API void* outlet_new(void* x, const char* type);
HOST_API void* outlet_anything(void* o, symbol* s, short ac, const atom* av);
HOST_API void* outlet_list(void* o, symbol* s, short ac, const atom* av);
HOST_API void* outlet_int(void* o, t_atom_long n);
// An extra inlet, placed left of the proxies already made (right of the
// object's own inlet). While a message is handled, *stuffloc and
// proxy_getinlet hold the id of the inlet it came through (0: the object's own).
HOST_API void* proxy_new(void* x, long id, long* stuffloc);
HOST_API long proxy_getinlet(t_object* master);

// --- console: the text is taken as a format ---
HOST_API void object_post(t_object* x, const char* fmt, ...);
HOST_API void object_error(t_object* x, const char* fmt, ...);

// --- clocks and deferral ---
HOST_API t_clock* clock_new(void* obj, method fn);
HOST_API void clock_fdelay(t_clock* c, double ms);
HOST_API void clock_delay(t_clock* c, long ms);
HOST_API void clock_unset(t_clock* c);
// Runs fn(ob, s, argc, argv) once, later, on the main thread. Never runs
// after ob has been freed with object_free.
HOST_API void defer(void* ob, method fn, symbol* s, short argc, const atom* argv);

// --- critical region: one process-wide recursive lock ---
HOST_API void critical_enter(t_critical c);
HOST_API void critical_exit(t_critical c);

// --- host version and file usage ---
HOST_API short maxversion(void);
HOST_API void fileusage_addfilename(void* w, long flags, const char* name);

#ifdef __cplusplus
}

// A C++ function as the host keeps a method: untyped, called later with the
// arguments it was declared with (class methods, clocks, deferred calls). The
// detour through void(*)() is the conversion between function pointer types
// that compilers accept without a warning.
template <typename F>
method as_method(F f) {
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}
#endif
