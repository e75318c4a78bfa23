// The matrix extension's C entry points. Each one holds the registry's
// mutex for the whole call and checks every object pointer against the
// registry, so a stale or foreign pointer gives an error line, not a crash.
#include <cstdint>
#include <cstring>
#include <mutex>

#include "host_driver.h"
#include "jit_gl_render.h"
#include "jit_gl_text.h"
#include "jit_host.h"
#include "jit_log.h"
#include "jit_matrix.h"
#include "jit_registry.h"
#include "jit_text_painter.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// jit_object_method reads at most this many pointer arguments. Every count in kMethodArgs stays
// within it; the largest is 2, for "frommatrix".
constexpr int kMaxMethodArgs = 4;
// Upper bound on the floats that jit_attr_setfloat_array forwards; the atom array on the stack is
// sized by it.
constexpr long kMaxAttrValues = 32;

// How many pointer-sized arguments each method of jit_object_method takes.
// Only these are read from the variadic list; unknown methods read none.
struct Method_Args {
    const char* name;
    int count;
};
const Method_Args kMethodArgs[] = {
    {"lock", 1}, {"getinfo", 1}, {"setinfo", 1}, {"frommatrix", 2}, {"getdata", 0},
    {"class_jit_matrix", 0}, {"erase", 0}, {"drawclients", 0}, {"swap", 0},
};

// Looks the selector up by string comparison. A selector missing from kMethodArgs yields 0, as
// "getdata" and the renderer's messages do, so no variadic argument is consumed.
int method_arg_count(symbol* s) {
    for (const Method_Args& m : kMethodArgs)
        if (!std::strcmp(s->s_name, m.name)) return m.count;
    return 0;
}

// All three text class names build the same Jit_GL_Text object.
bool is_text_class(const char* name) {
    return !std::strcmp(name, "jit_gl_text") || !std::strcmp(name, "jit_gl_text3d") || !std::strcmp(name, "jit_gl_text2d");
}

// The single pointer read after the class name means something different for each class: the
// matrix info for "jit_matrix", and the drawto symbol for the renderer and the text objects. An
// unknown name logs and returns null, so nothing is registered.
Jit_Object* make_object(symbol* classname, void* arg) {
    const char* name = classname->s_name;
    if (!std::strcmp(name, "jit_matrix")) return Jit_Matrix::create(classname, static_cast<const t_jit_matrix_info*>(arg));
    if (!std::strcmp(name, "jit_gl_render")) return new Jit_GL_Render(classname, static_cast<symbol*>(arg));
    if (is_text_class(name)) return new Jit_GL_Text(classname, static_cast<symbol*>(arg));
    jit_error("jit_object_new: unknown class: %s", name);
    return nullptr;
}

// Returns the registry's object for x, or null after logging the operation and the pointer.
// Callers hold the registry mutex, so the object cannot be freed between this check and its use.
Jit_Object* live(const char* operation, void* x) {
    Jit_Object* o = Jit_Registry::instance().find_live(x);
    if (!o) jit_error("%s: not a live matrix-extension object: %p", operation, x);
    return o;
}

// Shared path of every attribute setter and of jit_object_method_typed: lock, check x, then hand
// the atoms to the object's own send, whose status is returned unchanged.
t_max_err send_attr(const char* operation, void* x, symbol* attr, long ac, const atom* av) {
    Guard guard(Jit_Registry::instance().mutex());
    Jit_Object* o = live(operation, x);
    if (!o) return MAX_ERR_INVALID_PTR;
    return o->send(attr, ac, av);
}

}  // namespace

extern "C" {

// Fills in a 1×1 char matrix of 4 planes: each cell is 4 bytes (dimstride[0]), the one row is 4
// bytes (dimstride[1]) and the whole data is 4 bytes. A null info is ignored.
void jit_matrix_info_default(t_jit_matrix_info* info) {
    if (!info) return;
    std::memset(info, 0, sizeof *info);
    info->type = gensym("char");
    info->planecount = 4;
    info->dimcount = 2;
    info->dim[0] = info->dim[1] = 1;
    info->dimstride[0] = 4;
    info->dimstride[1] = 4;
    info->size = 4;
}

void* jit_object_new(symbol* classname, ...) {
    if (!classname) {
        jit_error("jit_object_new: no class name");
        return nullptr;
    }
    va_list args;
    va_start(args, classname);
    // Exactly one pointer-sized argument is taken after the class name, whatever the class.
    void* arg = va_arg(args, void*);
    va_end(args);
    Jit_Registry& registry = Jit_Registry::instance();
    Guard guard(registry.mutex());
    // A class marked by host_fail_jit_class is refused before any object is built.
    if (registry.class_failing(classname)) {
        jit_error("jit_object_new: class %s made to fail", classname->s_name);
        return nullptr;
    }
    Jit_Object* o = make_object(classname, arg);
    // Only registered objects pass live(), so an object not added here could never be used or
    // freed through these entry points.
    if (o) registry.add(o);
    return o;
}

t_max_err jit_object_free(void* x) {
    if (!x) return MAX_ERR_INVALID_PTR;
    Guard guard(Jit_Registry::instance().mutex());
    // destroy both checks and frees the object, so a second free of the same pointer logs and
    // returns MAX_ERR_INVALID_PTR.
    if (!Jit_Registry::instance().destroy(x)) {
        jit_error("jit_object_free: not a live matrix-extension object: %p", x);
        return MAX_ERR_INVALID_PTR;
    }
    return MAX_ERR_NONE;
}

symbol* jit_object_classname(void* x) {
    Guard guard(Jit_Registry::instance().mutex());
    Jit_Object* o = live("jit_object_classname", x);
    return o ? o->classname() : nullptr;
}

void* jit_object_register(void* x, symbol* s) {
    Jit_Registry& registry = Jit_Registry::instance();
    Guard guard(registry.mutex());
    Jit_Object* o = live("jit_object_register", x);
    if (!o) return nullptr;
    if (!s || !*s->s_name) {
        jit_error("jit_object_register: empty name");
        return nullptr;
    }
    // bind returns null when the name is already held; on success the caller gets the bound
    // object.
    Jit_Object* bound = registry.bind(o, s);
    if (!bound) jit_error("jit_object_register: name already in use: %s", s->s_name);
    return bound;
}

t_max_err jit_object_unregister(void* x) {
    Jit_Registry& registry = Jit_Registry::instance();
    Guard guard(registry.mutex());
    Jit_Object* o = live("jit_object_unregister", x);
    if (!o) return MAX_ERR_INVALID_PTR;
    // Returns MAX_ERR_GENERIC whenever the registry's unbind reports false.
    return registry.unbind(o) ? MAX_ERR_NONE : MAX_ERR_GENERIC;
}

void* jit_object_findregistered(symbol* s) {
    if (!s) return nullptr;
    return Jit_Registry::instance().find_named(s);
}

void* jit_object_method(void* x, symbol* s, ...) {
    if (!s) return nullptr;
    // Zero-filled, so slots beyond the method's count read as null.
    void* args[kMaxMethodArgs] = {};
    int count = method_arg_count(s);
    va_list list;
    va_start(list, s);
    // The arguments are read before the mutex is taken. Only the count from kMethodArgs is
    // consumed, e.g. two for "frommatrix".
    for (int i = 0; i < count; ++i) args[i] = va_arg(list, void*);
    va_end(list);
    Guard guard(Jit_Registry::instance().mutex());
    Jit_Object* o = live("jit_object_method", x);
    return o ? o->call(s, args, count) : nullptr;
}

t_max_err jit_object_method_typed(void* x, symbol* s, long ac, atom* av, atom* rv) {
    if (!s) return MAX_ERR_GENERIC;
    // A negative count, or atoms promised with no array, is refused before the object is looked
    // up.
    if (ac < 0 || (ac > 0 && !av)) {
        jit_error("jit_object_method_typed %s: bad argument list: %ld atoms at %p", s->s_name, ac, static_cast<void*>(av));
        return MAX_ERR_GENERIC;
    }
    return send_attr("jit_object_method_typed", x, s, ac, av);
}

t_max_err jit_attr_setsym(void* x, symbol* attr, symbol* s) {
    if (!attr) return MAX_ERR_GENERIC;
    atom a;
    // The single atom lives on the stack; send_attr returns only after the object's send has
    // finished with it.
    atom_setsym(&a, s);
    return send_attr("jit_attr_setsym", x, attr, 1, &a);
}

t_max_err jit_attr_setlong(void* x, symbol* attr, t_atom_long v) {
    if (!attr) return MAX_ERR_GENERIC;
    atom a;
    atom_setlong(&a, v);
    return send_attr("jit_attr_setlong", x, attr, 1, &a);
}

t_max_err jit_attr_setfloat_array(void* x, symbol* attr, long count, float* vals) {
    if (!attr) return MAX_ERR_GENERIC;
    if (count < 1 || !vals) {
        jit_error("jit_attr_setfloat_array %s: bad values: %ld at %p", attr->s_name, count, static_cast<void*>(vals));
        return MAX_ERR_GENERIC;
    }
    atom a[kMaxAttrValues];
    // e.g. 40 values send only the first 32.
    long n = count < kMaxAttrValues ? count : kMaxAttrValues;  // no attribute takes more
    for (long i = 0; i < n; ++i) atom_setfloat(&a[i], vals[i]);
    return send_attr("jit_attr_setfloat_array", x, attr, n, a);
}

t_max_err jit_atom_setlong(atom* a, t_atom_long v) { return atom_setlong(a, v); }
t_max_err jit_atom_setfloat(atom* a, double v) { return atom_setfloat(a, v); }
t_max_err jit_atom_setsym(atom* a, symbol* s) { return atom_setsym(a, s); }

void host_set_text_rasteriser(host_text_rasteriser rasteriser, void* ctx) {
    Jit_Text_Painter::instance().set_rasteriser(rasteriser, ctx);
}

// Any nonzero fail marks the class, so jit_object_new refuses it; zero clears the mark.
void host_fail_jit_class(const char* classname, int fail) {
    if (!classname) return;
    Jit_Registry::instance().set_class_failing(classname, fail != 0);
}

}  // extern "C"
