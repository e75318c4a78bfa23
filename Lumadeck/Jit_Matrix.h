// The calls the display library makes on matrices of the host's matrix
// extension, with the names of their methods interned once, and the one
// kind of matrix it makes itself: char cells of four planes (alpha, red,
// green, blue). The capture's scratch matrices, the frame operations' named
// matrices and the text matrix's drawing target all go through here.
//
// Every call runs inside the host's critical region, which the callers hold.
#pragma once

#include <cstdint>

#include "jit_host.h"

class Jit_Matrix {
public:
    static constexpr long CHAR_PLANES = 4;

    // The information of a char matrix of four planes, w x h.
    static t_jit_matrix_info char_info(long w, long h);
    // A new char matrix of four planes, w x h, registered under no name;
    // null when the extension made none.
    static void* new_char(long w, long h);
    static bool has_char_cells(const t_jit_matrix_info& info);

    // Whether the object answers the extension's matrix query.
    static bool is_matrix(void* object);
    // Sets the matrix's own lock; gives the state it had before.
    static void* lock(void* matrix, long state);
    static void* restore_lock(void* matrix, void* state);
    static t_jit_matrix_info info(void* matrix);
    static void set_info(void* matrix, const t_jit_matrix_info& info);
    static uint8_t* data(void* matrix);
    // The matrix's frommatrix: copies the source through the conversion
    // record; false when the copy failed.
    static bool copy_from(void* matrix, void* source, t_matrix_conv_info& conv);
};
