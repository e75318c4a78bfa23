// One "frommatrix" copy: the source area is scaled onto the destination area,
// each destination plane taking the source plane the plane map names.
//
// Areas: without JIT_MATRIX_CONVERT_SRCDIM the source area is the whole
// source, without JIT_MATRIX_CONVERT_DSTDIM the destination area is the whole
// destination; ends are inclusive. A start beyond its end is refused. The
// source area is clamped into the source matrix; the destination area keeps
// the scale it was given and only its cells inside the destination matrix are
// written. Dimensions a matrix does not have count as size 1.
//
// Sampling: nearest cell by default (destination offset × source width /
// destination width, so equal sizes copy exactly); with
// JIT_MATRIX_CONVERT_INTERP bilinear over dimensions 0 and 1, cell centres
// aligned, edges clamped; further dimensions always take the nearest cell.
//
// Planes: destination plane p takes source plane planemap[p] (p when there is
// no conversion record); a plane map entry outside the source's planes leaves
// that destination plane as it is.
//
// Types: char to char copies bytes. Other pairs convert with clamping to the
// destination's range; char 0..255 corresponds to 0..1 in float32/float64.
#pragma once

#include <cstddef>
#include <memory>

#include "jit_matrix.h"

class Jit_Matrix_Converter {
public:
    Jit_Matrix_Converter(const Jit_Matrix& source, Jit_Matrix& destination, const t_matrix_conv_info* conv);
    bool run();

private:
    // Bounds a destination area's ends so that offset × width stays far inside 64 bits.
    static constexpr long kAreaLimit = 1L << 30;

    struct Axis {
        long first = 0, last = -1;  // destination cells written (inside the destination matrix)
        long d0 = 0, dw = 1;        // destination area start and width, as given
        long s0 = 0, sw = 1;        // source area start and width, inside the source
        long src_stride = 0, dst_stride = 0;
        long nearest(long d) const;
        void linear(long d, long* i0, long* i1, double* f) const;
    };
    struct Column {
        long dst_offset;
        long src_offset0, src_offset1;
        double f;
    };

    bool build_axis(int i);
    void build_planes();
    bool build_columns();
    const unsigned char* source_data();
    void copy_plane_block(const unsigned char* src, unsigned char* dst) const;
    void copy_row(const unsigned char* row0, const unsigned char* row1, double fy, unsigned char* dst) const;
    bool next_outer(long* index) const;

    const Jit_Matrix& src_;
    Jit_Matrix& dst_;
    const t_matrix_conv_info* conv_;
    bool interp_;
    int axis_count_ = 2;
    Axis axes_[JIT_MATRIX_MAX_DIMCOUNT];
    int planes_[JIT_MATRIX_MAX_PLANECOUNT];
    std::unique_ptr<Column[]> columns_;
    long column_count_ = 0;
    std::unique_ptr<unsigned char[]> self_copy_;
};
