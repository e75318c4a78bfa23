/*
 * Wraps one named matrix. The constructor looks up the name. lock takes the matrix lock once and
 * caches the info and the data pointer, and the checks read only that cache, so lock must succeed
 * before check_frame or check_data mean anything. The destructor restores the old lock state only
 * if lock took it.
 */
#include "engine/Jit_Frame_Matrix.h"

#include "IMAX_Lumadeck_Output.h"
#include "Jit_Matrix.h"

Jit_Frame_Matrix::Jit_Frame_Matrix(symbol* name) : name(name) {
    // A null name yields no object, so found and is_matrix are false and lock fails.
    object = name ? jit_object_findregistered(name) : nullptr;
}

Jit_Frame_Matrix::~Jit_Frame_Matrix() {
    if (locked) Jit_Matrix::restore_lock(object, old_lock);
}

bool Jit_Frame_Matrix::is_matrix() const {
    return Jit_Matrix::is_matrix(object);
}

bool Jit_Frame_Matrix::lock() {
    if (!is_matrix()) return false;
    // Repeated lock calls keep the first saved state, so the destructor restores the state from
    // before this object; info and data are re-read on each call.
    if (!locked) {
        old_lock = Jit_Matrix::lock(object, 1);
        locked = true;
    }
    matrix_info = Jit_Matrix::info(object);
    matrix_data = Jit_Matrix::data(object);
    return true;
}

bool Jit_Frame_Matrix::copy_from(void* source, t_matrix_conv_info& conv) const {
    return is_matrix() && source && Jit_Matrix::copy_from(object, source, conv);
}

bool Jit_Frame_Matrix::check_frame(IMAX_Lumadeck_Output& out, const char* op, std::initializer_list<long> plane_counts,
                                   size_t needed) const {
    const char* matrix_name = name ? name->s_name : "";
    const long planes = matrix_info.planecount;
    if (!Jit_Matrix::has_char_cells(matrix_info)) {
        out.err("%s: Unsupported matrix type: %s %s", op, matrix_name,
                matrix_info.type ? matrix_info.type->s_name : "(none)");
        return false;
    }
    bool known_planes = false;
    // Membership test over the accepted plane counts; an empty list accepts none.
    for (long p : plane_counts) known_planes = known_planes || p == planes;
    if (!known_planes) {
        out.err("%s: Unsupported plane count: %s %ld", op, matrix_name, planes);
        return false;
    }
    // Pixels are read and written as one packed run per row.
    if (matrix_info.dimstride[0] != planes || matrix_info.dimstride[1] != planes * width()) {
        out.err("%s: Unsupported row stride: %s %ld", op, matrix_name, matrix_info.dimstride[1]);
        return false;
    }
    return check_data(out, op, needed);
}

bool Jit_Frame_Matrix::check_data(IMAX_Lumadeck_Output& out, const char* op, size_t needed) const {
    // A need of 0 passes even without data; a negative size, or a data pointer that is null, fails
    // any positive need.
    if (needed == 0 || (matrix_data && matrix_info.size >= 0 && size_t(matrix_info.size) >= needed)) return true;
    out.err("%s: Matrix data too small: %s %ld bytes, %ld needed", op, name ? name->s_name : "",
            matrix_data ? matrix_info.size : 0L, long(needed));
    return false;
}
