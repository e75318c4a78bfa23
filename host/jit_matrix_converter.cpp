/*
 * Carries out one matrix copy. build_axis maps each dimension's destination cells onto source
 * cells, build_columns precomputes byte offsets along dimension 0, and build_planes resolves the
 * plane map. run then walks the outer dimensions with next_outer and copies each two-dimensional
 * block row by row. All these tables are filled by run before copying starts.
 */
#include "jit_matrix_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "jit_log.h"

namespace {

long clamp_long(long v, long lo, long hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Missing dimensions act as size 1 with stride 0, so a 2-D source can feed a 3-D destination:
// every outer index reads the same cells.
long dim_or_one(const t_jit_matrix_info& info, int i) { return i < info.dimcount ? info.dim[i] : 1; }
long stride_or_zero(const t_jit_matrix_info& info, int i) { return i < info.dimcount ? info.dimstride[i] : 0; }

}  // namespace

long Jit_Matrix_Converter::Axis::nearest(long d) const {
    // Worked: a source area of 0..9 (sw 10) onto a destination of 0..4 (dw 5) makes cell 3 read
    // source cell 3 × 10 / 5 = 6. Equal widths map each cell onto itself, and the product is
    // formed in 64 bits.
    return s0 + static_cast<long>((static_cast<long long>(d - d0) * sw) / dw);
}

void Jit_Matrix_Converter::Axis::linear(long d, long* i0, long* i1, double* f) const {
    // With sw 4, dw 8 and d0 0, cell 3 lies at 3.5 × 4 / 8 − 0.5 = 1.25, so it reads cells 1 and 2
    // with weight 0.25 on cell 2. At the edges, i1 repeats i0.
    double pos = s0 + (static_cast<double>(d - d0) + 0.5) * sw / dw - 0.5;
    long last = s0 + sw - 1;
    pos = std::min(std::max(pos, static_cast<double>(s0)), static_cast<double>(last));
    *i0 = static_cast<long>(std::floor(pos));
    *i1 = std::min(*i0 + 1, last);
    *f = pos - static_cast<double>(*i0);
}

Jit_Matrix_Converter::Jit_Matrix_Converter(const Jit_Matrix& source, Jit_Matrix& destination,
                                           const t_matrix_conv_info* conv)
    : src_(source), dst_(destination), conv_(conv), interp_(conv && (conv->flags & JIT_MATRIX_CONVERT_INTERP)) {}

bool Jit_Matrix_Converter::build_axis(int i) {
    const t_jit_matrix_info& si = src_.info();
    const t_jit_matrix_info& di = dst_.info();
    long S = dim_or_one(si, i), D = dim_or_one(di, i);
    bool use_src = conv_ && (conv_->flags & JIT_MATRIX_CONVERT_SRCDIM) && i < si.dimcount;
    bool use_dst = conv_ && (conv_->flags & JIT_MATRIX_CONVERT_DSTDIM) && i < di.dimcount;
    // Areas come from the conversion record only for dimensions the matrix has; other axes use the
    // whole size-1 range.
    long sa = use_src ? conv_->srcdimstart[i] : 0, sb = use_src ? conv_->srcdimend[i] : S - 1;
    long da = use_dst ? conv_->dstdimstart[i] : 0, db = use_dst ? conv_->dstdimend[i] : D - 1;
    if (sa > sb) {
        jit_error("jit_matrix frommatrix: source area of dimension %d runs backwards: %ld to %ld", i, sa, sb);
        return false;
    }
    if (da > db) {
        jit_error("jit_matrix frommatrix: destination area of dimension %d runs backwards: %ld to %ld", i, da, db);
        return false;
    }
    Axis& a = axes_[i];
    // The source area is clamped into the source, which may narrow it. The destination area keeps
    // its given start and width, so the scaling follows the request, and only first..last is
    // written. Example: −2..5 in a destination of 4 gives dw 8, first 0 and last 3.
    sa = clamp_long(sa, 0, S - 1);
    sb = clamp_long(sb, 0, S - 1);
    a.s0 = sa;
    a.sw = sb - sa + 1;
    da = clamp_long(da, -kAreaLimit, kAreaLimit);
    db = clamp_long(db, -kAreaLimit, kAreaLimit);
    a.d0 = da;
    a.dw = db - da + 1;
    a.first = std::max(da, 0L);
    a.last = std::min(db, D - 1);
    a.src_stride = stride_or_zero(si, i);
    a.dst_stride = stride_or_zero(di, i);
    return true;
}

void Jit_Matrix_Converter::build_planes() {
    long src_planes = src_.info().planecount;
    for (long p = 0; p < dst_.info().planecount; ++p) {
        long from = conv_ ? conv_->planemap[p] : p;
        // −1 marks a destination plane that copy_row skips, leaving its bytes untouched.
        planes_[p] = (from >= 0 && from < src_planes) ? static_cast<int>(from) : -1;
    }
}

bool Jit_Matrix_Converter::build_columns() {
    const Axis& x = axes_[0];
    column_count_ = x.last - x.first + 1;
    columns_.reset(new (std::nothrow) Column[column_count_]);
    if (!columns_) return false;
    for (long d = x.first; d <= x.last; ++d) {
        long i0, i1;
        double f = 0.0;
        if (interp_) x.linear(d, &i0, &i1, &f);
        else i0 = i1 = x.nearest(d);
        // Offsets are bytes from the row start, computed once per column instead of for every row
        // and outer index.
        columns_[d - x.first] = Column{d * x.dst_stride, i0 * x.src_stride, i1 * x.src_stride, f};
    }
    return true;
}

const unsigned char* Jit_Matrix_Converter::source_data() {
    if (&src_ != &dst_) return src_.data();
    // Copying a matrix onto itself: read from a snapshot so that written cells are not read again.
    long size = src_.info().size;
    self_copy_.reset(new (std::nothrow) unsigned char[size]);
    if (!self_copy_) return nullptr;
    std::memcpy(self_copy_.get(), src_.data(), size);
    return self_copy_.get();
}

void Jit_Matrix_Converter::copy_row(const unsigned char* row0, const unsigned char* row1, double fy,
                                    unsigned char* dst) const {
    const Jit_Cell_Type& st = src_.cell_type();
    const Jit_Cell_Type& dt = dst_.cell_type();
    long planes = dst_.info().planecount;
    // Nearest sampling between char matrices copies bytes unscaled. It reads only src_offset0,
    // because nearest sampling sets both offsets equal.
    if (!interp_ && st.kind == Jit_Cell_Type::CHAR && dt.kind == Jit_Cell_Type::CHAR) {
        for (long c = 0; c < column_count_; ++c) {
            const unsigned char* s = row0 + columns_[c].src_offset0;
            unsigned char* d = dst + columns_[c].dst_offset;
            for (long p = 0; p < planes; ++p)
                if (planes_[p] >= 0) d[p] = s[planes_[p]];
        }
        return;
    }
    double scale = st.scale_to(dt);
    for (long c = 0; c < column_count_; ++c) {
        const Column& col = columns_[c];
        unsigned char* d = dst + col.dst_offset;
        for (long p = 0; p < planes; ++p) {
            if (planes_[p] < 0) continue;
            long off = planes_[p] * st.size;
            double v = st.read(row0 + col.src_offset0 + off);
            if (interp_) {
                double top = v + (st.read(row0 + col.src_offset1 + off) - v) * col.f;
                double b0 = st.read(row1 + col.src_offset0 + off);
                double bottom = b0 + (st.read(row1 + col.src_offset1 + off) - b0) * col.f;
                // Bilinear sampling: top and bottom each blend along dimension 0 by col.f, then
                // the two blend along dimension 1 by fy.
                v = top + (bottom - top) * fy;
            }
            dt.write(d + p * dt.size, v * scale);
        }
    }
}

void Jit_Matrix_Converter::copy_plane_block(const unsigned char* src, unsigned char* dst) const {
    const Axis& y = axes_[1];
    for (long d = y.first; d <= y.last; ++d) {
        long i0, i1;
        double fy = 0.0;
        if (interp_) y.linear(d, &i0, &i1, &fy);
        else i0 = i1 = y.nearest(d);
        // For nearest sampling, row0 and row1 are the same row and fy stays 0.
        copy_row(src + i0 * y.src_stride, src + i1 * y.src_stride, fy, dst + d * y.dst_stride);
    }
}

bool Jit_Matrix_Converter::next_outer(long* index) const {
    // Counts like an odometer over dimensions 2 and up: the lowest index advances, and each index
    // past last returns to first and carries. Returns false after the last block, or at once when
    // there are only two axes.
    for (int i = 2; i < axis_count_; ++i) {
        if (index[i] < axes_[i].last) {
            ++index[i];
            return true;
        }
        index[i] = axes_[i].first;
    }
    return false;
}

bool Jit_Matrix_Converter::run() {
    // At least two axes, so copy_plane_block always has a dimension 1, even for one-dimensional
    // matrices.
    axis_count_ = static_cast<int>(std::max({src_.info().dimcount, dst_.info().dimcount, 2L}));
    for (int i = 0; i < axis_count_; ++i)
        if (!build_axis(i)) return false;
    for (int i = 0; i < axis_count_; ++i)
        if (axes_[i].first > axes_[i].last) return true;  // the area lies outside the destination
    const unsigned char* src = source_data();
    if (!src || !build_columns()) {
        jit_error("jit_matrix frommatrix: out of memory for a copy of %ld bytes", src_.info().size);
        return false;
    }
    build_planes();
    long index[JIT_MATRIX_MAX_DIMCOUNT];
    for (int i = 0; i < axis_count_; ++i) index[i] = axes_[i].first;
    do {
        long src_base = 0, dst_base = 0;
        for (int i = 2; i < axis_count_; ++i) {
            // Outer dimensions always sample the nearest source cell, even with interpolation on.
            src_base += axes_[i].nearest(index[i]) * axes_[i].src_stride;
            dst_base += index[i] * axes_[i].dst_stride;
        }
        copy_plane_block(src + src_base, dst_.data() + dst_base);
    } while (next_outer(index));
    return true;
}
