#include "capture/Jit_Temp_Matrix.h"

#include <cstring>

namespace {

struct Symbols {
    symbol* jit_matrix = gensym("jit_matrix");
    symbol* char_type = gensym("char");
    symbol* getinfo = gensym("getinfo");
    symbol* getdata = gensym("getdata");
    symbol* frommatrix = gensym("frommatrix");
};

const Symbols& syms() {
    static const Symbols s;
    return s;
}

}  // namespace

Jit_Temp_Matrix::Jit_Temp_Matrix(int w, int h) {
    if (w <= 0 || h <= 0) return;
    t_jit_matrix_info info;
    jit_matrix_info_default(&info);
    info.type = syms().char_type;
    info.planecount = PLANES;
    info.dimcount = 2;
    info.dim[0] = w;
    info.dim[1] = h;
    object = jit_object_new(syms().jit_matrix, &info);
    if (!object) return;
    // The cells are written and read as packed rows: any other layout is
    // treated as a matrix that could not be made.
    jit_matrix_info_default(&info);
    jit_object_method(object, syms().getinfo, &info);
    const size_t packed = size_t(w) * size_t(h) * PLANES;
    const bool is_packed = info.dimstride[0] == PLANES && info.dimstride[1] == PLANES * w && info.size >= 0 &&
                           size_t(info.size) >= packed;
    if (!is_packed) return;
    bytes = static_cast<uint8_t*>(jit_object_method(object, syms().getdata));
    byte_count = packed;
}

Jit_Temp_Matrix::~Jit_Temp_Matrix() {
    if (object) jit_object_free(object);
}

bool Jit_Temp_Matrix::fill(const uint8_t* pixels, size_t size) {
    if (!ok() || !pixels || size > byte_count) return false;
    std::memcpy(bytes, pixels, size);
    return true;
}

bool Jit_Temp_Matrix::copy_from(void* source, t_matrix_conv_info& conv) {
    return ok() && source && jit_object_method(object, syms().frommatrix, source, &conv) == nullptr;
}
