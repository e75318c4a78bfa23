/*
 * Each extension call is sent as jit_object_method with a method symbol from one table that is
 * built at the first call and shared afterwards, so every name is interned once. char_info starts
 * from the extension's defaults and then sets only type, plane count and the two dims, and
 * new_char builds its matrix from that record. lock returns the previous state, which goes back
 * through restore_lock. copy_from counts a null return from frommatrix as success.
 */
#include "Jit_Matrix.h"

namespace {

// Each symbol is interned by its member initialiser when the single table is constructed.
struct Matrix_Symbols {
    symbol* jit_matrix = gensym("jit_matrix");
    symbol* char_type = gensym("char");
    symbol* class_jit_matrix = gensym("class_jit_matrix");
    symbol* lock = gensym("lock");
    symbol* getinfo = gensym("getinfo");
    symbol* setinfo = gensym("setinfo");
    symbol* getdata = gensym("getdata");
    symbol* frommatrix = gensym("frommatrix");
};

// A function-local static is built once, at the first call; the language makes that construction
// thread-safe.
const Matrix_Symbols& syms() {
    static const Matrix_Symbols s;
    return s;
}

// The lock method receives its state as a pointer-sized argument, so the integer is widened
// through intptr_t before the cast.
void* as_arg(long value) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(value));
}

}  // namespace

t_jit_matrix_info Jit_Matrix::char_info(long w, long h) {
    t_jit_matrix_info info;
    jit_matrix_info_default(&info);
    info.type = syms().char_type;
    info.planecount = CHAR_PLANES;
    info.dimcount = 2;
    info.dim[0] = w;
    info.dim[1] = h;
    return info;
}

void* Jit_Matrix::new_char(long w, long h) {
    t_jit_matrix_info info = char_info(w, h);
    return jit_object_new(syms().jit_matrix, &info);
}

bool Jit_Matrix::has_char_cells(const t_jit_matrix_info& info) {
    return info.type == syms().char_type;
}

bool Jit_Matrix::is_matrix(void* object) {
    // A null object counts as no matrix and is never queried.
    return object && jit_object_method(object, syms().class_jit_matrix) != nullptr;
}

void* Jit_Matrix::lock(void* matrix, long state) {
    return jit_object_method(matrix, syms().lock, as_arg(state));
}

void* Jit_Matrix::restore_lock(void* matrix, void* state) {
    return jit_object_method(matrix, syms().lock, state);
}

t_jit_matrix_info Jit_Matrix::info(void* matrix) {
    t_jit_matrix_info info;
    jit_matrix_info_default(&info);
    // Starting from the defaults leaves the record fully defined before getinfo writes into it.
    jit_object_method(matrix, syms().getinfo, &info);
    return info;
}

void Jit_Matrix::set_info(void* matrix, const t_jit_matrix_info& info) {
    // The call gets a pointer to a local copy, so the caller's const record is never passed
    // through the untyped argument.
    t_jit_matrix_info copy = info;
    jit_object_method(matrix, syms().setinfo, &copy);
}

uint8_t* Jit_Matrix::data(void* matrix) {
    return static_cast<uint8_t*>(jit_object_method(matrix, syms().getdata));
}

bool Jit_Matrix::copy_from(void* matrix, void* source, t_matrix_conv_info& conv) {
    return jit_object_method(matrix, syms().frommatrix, source, &conv) == nullptr;
}
