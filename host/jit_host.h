// The matrix extension's programming interface, as this project's stand-in
// runtime provides it: objects by class name, a name registry, char matrices
// and a text renderer that draws into a named matrix.
//
// Classes: "jit_matrix" (argument: t_jit_matrix_info*, null for the
// default info), "jit_gl_render", "jit_gl_text", "jit_gl_text3d" and
// "jit_gl_text2d" (argument: symbol*, the name of the matrix to draw into, or
// null). The argument is always passed, null or not.
//
// Every call is thread-safe. Object pointers are checked: a pointer that is
// not a live object of this extension gives an error line and a failure
// result instead of a crash.
#pragma once

#include "max_host.h"

#ifdef __cplusplus
extern "C" {
#endif

#define JIT_MATRIX_MAX_DIMCOUNT 32
#define JIT_MATRIX_MAX_PLANECOUNT 32

// Conversion flags of frommatrix.
#define JIT_MATRIX_CONVERT_CLAMP  0x00000001
#define JIT_MATRIX_CONVERT_INTERP 0x00000002  // bilinear instead of nearest
#define JIT_MATRIX_CONVERT_SRCDIM 0x00000004  // use srcdimstart/srcdimend
#define JIT_MATRIX_CONVERT_DSTDIM 0x00000008  // use dstdimstart/dstdimend

typedef struct _jit_matrix_info {
    long size;         // bytes of data
    symbol* type;      // "char", "long", "float32", "float64"
    long flags;
    long dimcount;
    long dim[JIT_MATRIX_MAX_DIMCOUNT];
    long dimstride[JIT_MATRIX_MAX_DIMCOUNT];  // bytes between neighbours along each dimension
    long planecount;
} t_jit_matrix_info;

typedef struct _matrix_conv_info {
    long flags;
    long planemap[JIT_MATRIX_MAX_PLANECOUNT];  // destination plane p takes source plane planemap[p]
    long srcdimstart[JIT_MATRIX_MAX_DIMCOUNT];
    long srcdimend[JIT_MATRIX_MAX_DIMCOUNT];   // inclusive
    long dstdimstart[JIT_MATRIX_MAX_DIMCOUNT];
    long dstdimend[JIT_MATRIX_MAX_DIMCOUNT];   // inclusive
} t_matrix_conv_info;

HOST_API void jit_matrix_info_default(t_jit_matrix_info* info);

HOST_API void* jit_object_new(symbol* classname, ...);
HOST_API t_max_err jit_object_free(void* x);
HOST_API symbol* jit_object_classname(void* x);
// Binds a name to the object and returns the object, or null when the name
// is bound to another object (or is null or empty). An object has one name:
// binding another releases the first. Freeing an object releases its name.
HOST_API void* jit_object_register(void* x, symbol* s);
HOST_API t_max_err jit_object_unregister(void* x);
HOST_API void* jit_object_findregistered(symbol* s);

// Methods with pointer-sized arguments (pass each one as a pointer-sized value):
//   matrix: "lock" ((void*)(intptr_t)state) -> old state, the same way;
//           "getinfo" (t_jit_matrix_info*), "setinfo" (t_jit_matrix_info*),
//           "getdata" -> data pointer, "frommatrix" (source matrix, t_matrix_conv_info* or null),
//           "class_jit_matrix" -> non-null for a matrix, null for anything else;
//   render: "erase", "drawclients", "swap".
// getinfo, setinfo, frommatrix and the render's messages return their
// t_max_err as a pointer-sized value: null on success. setinfo gives the
// matrix a new zero-filled block (the old data pointer becomes invalid) and
// refuses unknown types, 0 or more than 32 planes or dimensions, sizes below 1
// and blocks above 256 MiB, leaving the matrix as it was.
// Matrix layout: cells packed without padding, dimstride[0] = planecount ×
// type size (char 1, long 4, float32 4, float64 8), dimstride[i] =
// dimstride[i-1] × dim[i-1]; getinfo fills dimstride and size.
// Unknown methods return null.
HOST_API void* jit_object_method(void* x, symbol* s, ...);
// Methods and attributes with atom arguments: the text objects' "drawto",
// "text", "font", "face" (symbols), "align", "size" (longs), "position",
// "scale" (3 floats), "color" (4 floats); the render's "drawto",
// "erase_color" (4 floats), "erase", "drawclients", "swap". rv is not used.
HOST_API t_max_err jit_object_method_typed(void* x, symbol* s, long ac, atom* av, atom* rv);

HOST_API t_max_err jit_attr_setsym(void* x, symbol* attr, symbol* s);
HOST_API t_max_err jit_attr_setlong(void* x, symbol* attr, t_atom_long v);
HOST_API t_max_err jit_attr_setfloat_array(void* x, symbol* attr, long count, float* vals);

HOST_API t_max_err jit_atom_setlong(atom* a, t_atom_long v);
HOST_API t_max_err jit_atom_setfloat(atom* a, double v);
HOST_API t_max_err jit_atom_setsym(atom* a, symbol* s);

#ifdef __cplusplus
}
#endif
