/*
 * Builds matrix-info structs and matrices for the tests, and wraps the getinfo, getdata and
 * one-argument method calls. make_matrix, get_info, data_of and method1 each send an interned
 * symbol through jit_object_new or jit_object_method, and make_matrix returns an owning handle
 * that frees the object when it goes out of scope.
 */
#include "jit_test_support.h"

#include <cstring>

t_jit_matrix_info matrix_info(const char* type, long planes, std::vector<long> dims) {
    t_jit_matrix_info info;
    std::memset(&info, 0, sizeof info);
    info.type = gensym(type);
    info.planecount = planes;
    info.dimcount = static_cast<long>(dims.size());
    // Only the first JIT_MATRIX_MAX_DIMCOUNT entries are copied, but dimcount keeps the full
    // vector size.
    for (size_t i = 0; i < dims.size() && i < JIT_MATRIX_MAX_DIMCOUNT; ++i) info.dim[i] = dims[i];
    return info;
}

Jit_Handle make_matrix(const char* type, long planes, std::vector<long> dims) {
    t_jit_matrix_info info = matrix_info(type, planes, dims);
    return Jit_Handle(jit_object_new(gensym("jit_matrix"), &info));
}

t_jit_matrix_info get_info(void* matrix) {
    t_jit_matrix_info info;
    // The marker fill means any field getinfo does not write shows up as nonzero, so the layout
    // test can prove unused dims are cleared.
    std::memset(&info, 0xAB, sizeof info);
    jit_object_method(matrix, gensym("getinfo"), &info);
    return info;
}

unsigned char* data_of(void* matrix) {
    return static_cast<unsigned char*>(jit_object_method(matrix, gensym("getdata")));
}

void* method1(void* x, const char* name, void* arg) {
    return jit_object_method(x, gensym(name), arg);
}
