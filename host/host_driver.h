// What a test or the command-line host uses to drive the stand-in runtime:
// where outlet messages and console lines go, time (virtual or real),
// sending messages to objects, and loading the plug-in.
#pragma once

#include "max_host.h"

#ifdef __cplusplus
extern "C" {
#endif

// Outlet messages: outlet_int arrives with the selector "int", outlet_list
// with "list".
typedef void (*host_outlet_sink)(void* ctx, t_object* obj, long outlet, symbol* sel, short ac, const atom* av);
// Console lines: is_error is 1 for object_error.
typedef void (*host_console_sink)(void* ctx, t_object* obj, int is_error, const char* text);

// Without a console sink, lines are printed to standard error as
// "<class name>: <text>" ("max: <text>" without object), error lines with
// "error: " before the text.
HOST_API void host_set_outlet_sink(host_outlet_sink sink, void* ctx);
HOST_API void host_set_console_sink(host_console_sink sink, void* ctx);
// The sinks in place, so that a caller can put them back later.
HOST_API void host_get_outlet_sink(host_outlet_sink* sink, void** ctx);
HOST_API void host_get_console_sink(host_console_sink* sink, void** ctx);

// The object on whose behalf the calling thread runs now: the receiver of
// the message being sent, the owner of the clock whose callback runs, the
// object of the deferred call that runs, or the object being freed (the
// innermost when they nest); null when none. A console sink reads it to
// tell whose line came without an object.
HOST_API t_object* host_acting_object(void);

HOST_API void host_set_maxversion(short version);

// Creates an object of a class registered in the "box" name space, as a
// patch box with these arguments would; null when the class is unknown or
// its constructor fails.
HOST_API t_object* host_create(const char* classname, short ac, const atom* av);
// Sends a message to an inlet: a method of that name, else an attribute of
// that name (stored, then the attached objects are notified). Unknown
// selectors and wrong argument types post an error line and return 0.
HOST_API int host_send(t_object* x, long inlet, symbol* sel, short ac, const atom* av);
HOST_API int host_attr_getlong(t_object* x, const char* name, t_atom_long* value);
HOST_API long host_outlet_count(t_object* x);

// Time. In virtual time nothing runs until host_advance: it moves the clock
// forward, running each due clock callback in time order (scheduler phase)
// with the deferred calls queued so far (main-thread phase) before each
// callback and after the last, so a tick's deferred calls run before the
// next tick.
HOST_API void host_set_virtual_time(int on);
HOST_API double host_now(void);
HOST_API void host_advance(double ms);
// Real time: runs the scheduler and the main-thread queue for ms milliseconds.
HOST_API void host_run_for(double ms);
// Runs the queued deferred calls now.
HOST_API void host_run_deferred(void);

// Loads a plug-in (kept loaded) and calls its exported "main" with one null
// argument. 1 on success.
HOST_API int host_load_plugin(const char* path);

// File names recorded by fileusage_addfilename, in order.
HOST_API long host_fileusage_count(void);
HOST_API const char* host_fileusage_name(long i);
HOST_API void host_fileusage_clear(void);

// Test fault injection: a non-zero value makes jit_object_new fail for that class name.
HOST_API void host_fail_jit_class(const char* classname, int fail);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Test hook: replaces the FreeType text drawing with a function of the
// caller's, so that tests can have pixel-exact text. The canvas is the
// target matrix (4 bytes per pixel: alpha, red, green, blue), already erased.
// size_px is the em's height in pixels that the text object's size or scale
// gives (3/4 pixel per unit of size, see jit_gl_text.h). Null restores FreeType.
typedef void (*host_text_rasteriser)(void* ctx, unsigned char* argb, long width, long height, long rowbytes,
                                     const char* text, const float color[4], long align, double size_px,
                                     const float position[3]);
HOST_API void host_set_text_rasteriser(host_text_rasteriser rasteriser, void* ctx);

#ifdef __cplusplus
}
#endif
