// A matrix of the host's matrix extension made for one operation and freed
// with it: char cells of 4 planes, w x h, not registered under any name.
// Make and use it inside the host's critical region, where every call of
// the extension runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Jit_Matrix.h"
#include "jit_host.h"

class Jit_Temp_Matrix {
public:
    static constexpr long PLANES = Jit_Matrix::CHAR_PLANES;

    Jit_Temp_Matrix(int w, int h);
    ~Jit_Temp_Matrix();
    Jit_Temp_Matrix(const Jit_Temp_Matrix&) = delete;
    Jit_Temp_Matrix& operator=(const Jit_Temp_Matrix&) = delete;

    // The extension made the matrix, with cells packed row after row.
    bool ok() const { return object && bytes; }
    void* get() const { return object; }
    uint8_t* data() const { return bytes; }
    size_t size() const { return byte_count; }

    // Copies `size` bytes into the cells; false (nothing copied) when they
    // are more than the matrix holds.
    bool fill(const uint8_t* pixels, size_t size);
    // This matrix's frommatrix: copies the source through the record.
    bool copy_from(void* source, t_matrix_conv_info& conv);

private:
    void* object = nullptr;
    uint8_t* bytes = nullptr;
    size_t byte_count = 0;
};
