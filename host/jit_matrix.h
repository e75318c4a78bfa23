// A matrix of cells: 1 to 32 dimensions, 1 to 32 planes of one cell type.
// Cells are packed without padding: planes of a cell next to each other,
// then cells along dimension 0, then rows along dimension 1, and so on, so
// that dimstride[0] = planecount × type size and each further stride is the
// previous one times the previous dimension.
#pragma once

#include <cstdlib>
#include <memory>

#include "jit_cell_type.h"
#include "jit_host.h"
#include "jit_object.h"

class Jit_Matrix : public Jit_Object {
public:
    // Largest data block a matrix accepts, so that a wrong size cannot exhaust memory.
    static constexpr long kMaxBytes = 256L * 1024 * 1024;

    // Null (with an error line) when the info is not a valid matrix.
    static Jit_Matrix* create(symbol* classname, const t_jit_matrix_info* info);

    // "lock", "getinfo", "setinfo", "getdata", "frommatrix", "class_jit_matrix".
    void* call(symbol* method, void* const* args, int argc) override;
    Jit_Matrix* as_matrix() override { return this; }

    const t_jit_matrix_info& info() const { return info_; }
    const Jit_Cell_Type& cell_type() const { return *type_; }
    unsigned char* data() { return data_.get(); }
    const unsigned char* data() const { return data_.get(); }

    // Replaces the layout with a new zero-filled block; nothing changes on failure.
    bool set_info(const t_jit_matrix_info& requested);
    // Stores the new lock state; returns the old one.
    long lock(long state);
    // Copies another matrix (or this one) into this one; see Jit_Matrix_Converter.
    bool copy_from(const Jit_Matrix& source, const t_matrix_conv_info* conv);

private:
    explicit Jit_Matrix(symbol* classname) : Jit_Object(classname) {}

    struct Free_Block {
        void operator()(unsigned char* p) const { std::free(p); }
    };

    // Checks a requested layout and completes it (strides, size, unused
    // entries cleared). Logs the first bad value.
    static bool complete_info(const t_jit_matrix_info& in, t_jit_matrix_info* out);

    t_jit_matrix_info info_{};
    const Jit_Cell_Type* type_ = nullptr;
    std::unique_ptr<unsigned char, Free_Block> data_;
    long lock_state_ = 0;
};
