#include "capture/Jit_Temp_Matrix.h"

#include <cstring>

#include "Jit_Matrix.h"

Jit_Temp_Matrix::Jit_Temp_Matrix(int w, int h) {
    if (w <= 0 || h <= 0) return;
    object = Jit_Matrix::new_char(w, h);
    if (!object) return;
    // The cells are written and read as packed rows: any other layout is
    // treated as a matrix that could not be made.
    const t_jit_matrix_info info = Jit_Matrix::info(object);
    const size_t packed = size_t(w) * size_t(h) * PLANES;
    const bool is_packed = info.dimstride[0] == PLANES && info.dimstride[1] == PLANES * w && info.size >= 0 &&
                           size_t(info.size) >= packed;
    if (!is_packed) return;
    bytes = Jit_Matrix::data(object);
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
    return ok() && source && Jit_Matrix::copy_from(object, source, conv);
}
