/*
 * Each scale() call makes fresh source and destination matrices, replacing and freeing those of
 * the previous call.
 */
#include "capture/Capture_Scaler.h"

#include "capture/Jit_Temp_Matrix.h"
#include "capture/Pixel_Block.h"
#include "Push2_Frame.h"

Capture_Scaler::Capture_Scaler() = default;
Capture_Scaler::~Capture_Scaler() = default;

const uint8_t* Capture_Scaler::scale(const Pixel_Block& pixels) {
    if (pixels.empty()) return nullptr;
    // The returned pointer of an earlier call becomes invalid here.
    source = std::make_unique<Jit_Temp_Matrix>(pixels.w(), pixels.h());
    if (!source->fill(pixels.data(), pixels.size())) return nullptr;
    destination = std::make_unique<Jit_Temp_Matrix>(Push2_Frame::WIDTH, Push2_Frame::HEIGHT);
    if (!destination->ok()) return nullptr;
    t_matrix_conv_info conv{};
    conv.flags = JIT_MATRIX_CONVERT_SRCDIM | JIT_MATRIX_CONVERT_DSTDIM;
    // Plane i maps to plane i, so the block's byte order is kept.
    for (long p = 0; p < Jit_Temp_Matrix::PLANES; ++p) conv.planemap[p] = p;
    // Dimension ends are inclusive: a 1920 x 320 block gives 1919 and 319.
    conv.srcdimend[0] = pixels.w() - 1;
    conv.srcdimend[1] = pixels.h() - 1;
    conv.dstdimend[0] = Push2_Frame::WIDTH - 1;
    conv.dstdimend[1] = Push2_Frame::HEIGHT - 1;
    if (!destination->copy_from(source->get(), conv)) return nullptr;
    return destination->data();
}
