/*
 * Handles one capture message from start to finish. run reads the request and validates it, then
 * lets Window_Tracker shift the origin when a window is named. It clamps a negative origin to
 * zero, grabs the pixels and hands them to one of two drawing paths. into_instance passes a
 * display-sized block straight to the instance and scales any other size first. into_matrix copies
 * the block through a temporary matrix into a named host matrix, with a plane remap and a bilinear
 * resize. The only state shared across engines is the static counter that spaces the debug line.
 */
#include "capture/Screen_Capture.h"

#include <cmath>

#include "AtomList.h"
#include "capture/Capture_Request.h"
#include "capture/Capture_Scaler.h"
#include "IMAX_Lumadeck_Output.h"
#include "engine/Jit_Frame_Matrix.h"
#include "capture/Jit_Temp_Matrix.h"
#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Instance.h"
#include "capture/Pixel_Block.h"
#include "Push2_Frame.h"
#include "Silent_Output.h"
#include "capture/Window_Tracker.h"

// Starts at zero, so fetch_add returns 0..99 on the first hundred captures and 100 on the 101st,
// which is the first one due.
std::atomic<int> Screen_Capture::count{0};

namespace {

constexpr int BLOCK_PLANES = Pixel_Block::BYTES_PER_PIXEL;
// Blue, green, red, alpha of the block into alpha, red, green, blue.
constexpr long TO_MATRIX_PLANES[BLOCK_PLANES] = {3, 2, 1, 0};

}  // namespace

Screen_Capture::Screen_Capture(Lumadeck& engine, Lumadeck_Instance& instance) : engine(engine), instance(instance) {}

IMAX_Lumadeck_Output& Screen_Capture::log() const {
    return engine.output ? *engine.output : Silent_Output::instance();
}

bool Screen_Capture::run(const AtomList& list) {
    Capture_Request r = Capture_Request::read(list);
    if (!is_valid(r)) return false;
    // Because of the short-circuit, the tracker runs, and may rewrite r.x and r.y, only when the
    // request names a window; otherwise changed stays false.
    const bool changed = r.tracks_window() && Window_Tracker(engine).track(r);
    // A negative origin, given or produced by tracking, becomes 0, while r.w and r.h are passed on
    // unchanged.
    const int x = r.x < 0 ? 0 : r.x;
    const int y = r.y < 0 ? 0 : r.y;
    const Pixel_Block pixels = Pixel_Block::grab(x, y, r.w, r.h);
    // Logged before the empty check, so a grab that yields nothing still shows up in the debug
    // output.
    log_capture(r, x, y, pixels, changed);
    if (pixels.empty()) {
        instance.fill(0);
        // False makes Lumadeck::capture skip its refresh, even though the instance's buffer has
        // just been cleared.
        return false;
    }
    if (r.into_instance()) into_instance(pixels, r.slot);
    else into_matrix(pixels, r.matrix);
    return true;
}

bool Screen_Capture::is_valid(const Capture_Request& r) const {
    if (r.w < 0 || r.h < 0) {
        log().err("capture: Invalid size: %d x %d", r.w, r.h);
        return false;
    }
    // The scale only multiplies a tracked window's position.
    if (r.tracks_window() && !std::isfinite(r.scale)) {
        log().err("capture: Invalid scale: %g", double(r.scale));
        return false;
    }
    return true;
}

void Screen_Capture::log_capture(const Capture_Request& r, int x, int y, const Pixel_Block& pixels,
                                 bool changed) const {
    // The counter advances on every capture, including one logged only for a window change; the
    // reset then restarts the 100-capture spacing from there.
    const bool due = count.fetch_add(1) >= DEBUG_SPACING;
    if (!changed && !due) return;
    count = 0;
    log().debug("capture: x: %d, y: %d, w_in: %d, h_in: %d, w_out: %d, h_out: %d, matrix: %s, window: %s, "
                "current_tracking_window: %s, exists: %d, tracking: %d, changed: %d",
                x, y, r.w, r.h, pixels.w(), pixels.h(), r.matrix.c_str(), r.window.c_str(),
                engine.current_tracking_window.c_str(), engine.exists, engine.tracking, changed);
}

void Screen_Capture::into_instance(const Pixel_Block& pixels, int slot) {
    // A block already 960 x 160 skips the scaler entirely.
    if (pixels.has_size(Push2_Frame::WIDTH, Push2_Frame::HEIGHT)) {
        instance.matrix(pixels.data(), BLOCK_PLANES, slot, true);
        return;
    }
    // The scaled pointer comes from this local scaler and is used only while the scaler is in
    // scope.
    Capture_Scaler scaler;
    const uint8_t* scaled = scaler.scale(pixels);
    if (!scaled) {
        log().err("Cannot create matrix");
        return;
    }
    instance.matrix(scaled, BLOCK_PLANES, slot, true);
}

void Screen_Capture::into_matrix(const Pixel_Block& pixels, const std::string& name) {
    Jit_Frame_Matrix target(gensym(name.c_str()));
    // An unregistered name, or an object that is no matrix, fails here and nothing is drawn;
    // target's destructor restores the lock on every return below.
    if (!target.lock()) return;
    Jit_Temp_Matrix source(pixels.w(), pixels.h());
    if (!source.fill(pixels.data(), pixels.size())) {
        log().err("Cannot create matrix");
        return;
    }
    t_matrix_conv_info conv{};
    conv.flags = JIT_MATRIX_CONVERT_INTERP | JIT_MATRIX_CONVERT_SRCDIM | JIT_MATRIX_CONVERT_DSTDIM;
    for (int p = 0; p < BLOCK_PLANES; ++p) conv.planemap[p] = TO_MATRIX_PLANES[p];
    // The end indices are inclusive: a 1920 x 320 block gives source ends 1919 and 319,
    // interpolated onto destination 0..959 by 0..159.
    conv.srcdimend[0] = pixels.w() - 1;
    conv.srcdimend[1] = pixels.h() - 1;
    conv.dstdimend[0] = Push2_Frame::WIDTH - 1;
    conv.dstdimend[1] = Push2_Frame::HEIGHT - 1;
    target.copy_from(source.get(), conv);
}
