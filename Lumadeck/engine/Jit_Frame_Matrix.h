// A named matrix of the host's matrix extension, as the frame operations use
// it: the picture a `matrix` message converts into a display buffer, and the
// matrix a snapshot writes a frame into.
//
// The object lives inside the host's critical region (every matrix-extension
// call runs there). lock() takes the matrix's own lock and fetches its
// information and data; the destructor gives the matrix its old lock state
// back, on every path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "Critical_Region.h"
#include "jit_host.h"

class IMAX_Lumadeck_Output;

class Jit_Frame_Matrix {
public:
    explicit Jit_Frame_Matrix(symbol* name);
    ~Jit_Frame_Matrix();
    Jit_Frame_Matrix(const Jit_Frame_Matrix&) = delete;
    Jit_Frame_Matrix& operator=(const Jit_Frame_Matrix&) = delete;

    // Some object is registered under the name.
    bool found() const { return object != nullptr; }
    // That object is a matrix.
    bool is_matrix() const;
    // Locks the matrix and reads its information and data pointer; false
    // when it is no matrix.
    bool lock();

    const t_jit_matrix_info& info() const { return matrix_info; }
    uint8_t* data() const { return matrix_data; }
    long width() const { return matrix_info.dimcount > 0 ? matrix_info.dim[0] : 0; }
    long height() const { return matrix_info.dimcount > 1 ? matrix_info.dim[1] : (matrix_info.dimcount > 0 ? 1 : 0); }
    long planes() const { return matrix_info.planecount; }
    bool has_size(long w, long h) const { return matrix_info.dimcount == 2 && width() == w && height() == h; }

    // The matrix's frommatrix: copies the source matrix through the
    // conversion record; false when it is no matrix or the copy failed.
    bool copy_from(void* source, t_matrix_conv_info& conv) const;

    // Whether the locked matrix can be read or written as a frame: char
    // cells, one of the plane counts given, rows packed one after the other
    // (no row stride) and at least `needed` bytes of data. A refusal is one
    // error line "<op>: ..." naming the matrix and the bad value.
    bool check_frame(IMAX_Lumadeck_Output& out, const char* op, std::initializer_list<long> plane_counts,
                     size_t needed) const;
    // Whether the locked matrix's data hold at least `needed` bytes, which
    // is all that reading them as bytes from their start asks, whatever the
    // cell type. A refusal is one error line "<op>: Matrix data too small: ...".
    bool check_data(IMAX_Lumadeck_Output& out, const char* op, size_t needed) const;

private:
    Critical_Region region;
    symbol* name;
    void* object = nullptr;
    bool locked = false;
    void* old_lock = nullptr;
    t_jit_matrix_info matrix_info{};
    uint8_t* matrix_data = nullptr;
};
