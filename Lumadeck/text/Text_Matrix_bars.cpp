#include "text/Text_Matrix.h"

#include <mutex>

#include "Critical_Region.h"
#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Instance.h"
#include "Pixel_Row.h"
#include "text/Text_Matrix_helpers.h"

using namespace text_matrix_helpers;

// Where the columns of a cell's bar fall. Computed in double precision and
// truncated toward zero; positions are clamped just outside the cell.
struct Text_Matrix::Bar_Geometry {
    enum Kind { FILLED, UNFILLED, WHITE };

    explicit Bar_Geometry(const Text_Cell& cell) : width(cell.w) {
        ranged = cell.range_start != -1 && cell.range_end != -1;
        bw = ranged ? std::trunc((double(cell.range_end) - cell.range_start) / 100.0 * width) : double(width);
        const double start = std::trunc(cell.range_start / 100.0 * width);
        const double visible_d = std::trunc(cell.v / 100.0 * bw);
        start_px = bar_px(start, width);
        end_px = bar_px(std::trunc(cell.range_end / 100.0 * width), width);
        visible = bar_px(visible_d, width);
        vis_end = bar_px(start + visible_d, width);
        full_width = !ranged || bw == double(width);
    }

    // A full-width bar shows the normal picture left of the value. A ranged
    // bar has a white frame around its window and is unfilled inside the
    // window right of the value.
    Kind classify(int64_t c, bool frame_row) const {
        if (full_width) return c < visible ? FILLED : UNFILLED;
        const bool on_frame = frame_row && start_px <= c && c <= end_px;
        if (vis_end < c && c < end_px - 1) return on_frame ? WHITE : UNFILLED;
        if (c == start_px || c == end_px - 1 || on_frame) return WHITE;
        return FILLED;
    }

    int64_t width;
    bool ranged = false, full_width = true;
    double bw = 0;
    int64_t start_px = 0, end_px = 0, visible = 0, vis_end = 0;
};

namespace {

bool same_pixel(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1]; }

}  // namespace

// ---------------------------------------------------------------- bars and fill

void Text_Matrix::render(const Text_Cell& cell) {
    render_bar(cell);
}

// Draws the cell's bar from its two caches: the filled part shows the
// normal picture, the rest the text in white on the erase colour or black.
bool Text_Matrix::render_bar(const Text_Cell& cell) {
    IMAX_Lumadeck_Output* out = output();
    if (out)
        out->debug("render: x: %d, y: %d, w: %d, h: %d, %%age: %d, adjust: %d, erase: %d", cell.x, cell.y, cell_w,
                   cell_h, cell.v, cell.adjust, cell.use_erase);
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const Pixel_Cache* normal = cell.render_buf.get();
    if (!normal || !normal->is_filled() || !inst) return false;
    uint8_t* target = inst->get_display_buf(Lumadeck::Mode::Text, Lumadeck_Instance::CURRENT_BUFFER);
    const Bar_Geometry bar(cell);
    if (bar.ranged && out)
        out->info("start: %d, end: %d, vis_pce: %d, w: %d, visible: %d", int(bar.start_px), int(bar.end_px), cell.v,
                  int(bar_px(bar.bw, bar.width)), int(bar.visible));
    const int32_t e = get_colour(cell.overlay[3] != 0.0f ? cell.overlay : cell.erase, 1.0f, false);
    if (cell.use_erase && out) out->trace("render: use_erase: x: %d, y: %d, col: %d", cell.x, cell.y, e);
    if (cell.adjust != 0 && out) out->info("%d", cell.adjust);
    paint_bar(cell, bar, target, cell.use_erase ? e : 0);
    draw_overlay(target, true, true, false);
    return true;
}

// The bar's pixels, within the display and within the caches' own size.
void Text_Matrix::paint_bar(const Text_Cell& cell, const Bar_Geometry& bar, uint8_t* target, int32_t unfilled) {
    const Pixel_Cache& normal = *cell.render_buf;
    // The overlay cache counts only once a drawing filled it.
    const Pixel_Cache* shape = cell.overlay_buf && cell.overlay_buf->is_filled() ? cell.overlay_buf.get() : nullptr;
    // The first pixel of the normal picture stands for the cell's background;
    // any pixel that differs from it is text. Both bytes are compared: a text
    // colour may share one byte with the background (white on cyan shares
    // 0xFF, and a dark antialiased edge on cyan 0xE0), and a test of one byte
    // lost those pixels from the unfilled part.
    const uint8_t zero[2] = {0, 0};
    const uint8_t* ref = Push2_Frame::on_screen(cell.x, cell.y) && normal.contains(0, 0) ? normal.pixel(0, 0) : zero;
    const bool has_text = !cell.text.empty();
    const int64_t top = int64_t(cell.y) + cell.adjust;
    const int64_t r0 = std::max<int64_t>(0, -top), r1 = std::min<int64_t>({int64_t(cell.h), H - top, normal.height()});
    const int64_t c0 = std::max<int64_t>(0, -int64_t(cell.x));
    const int64_t c1 = std::min<int64_t>({int64_t(cell.w), int64_t(W) - cell.x, int64_t(normal.width())});
    // A full-width bar is the normal picture up to the value, then (with no
    // text shape to keep) the unfilled colour: whole runs, not pixel by pixel.
    const int64_t filled_end = bar.full_width ? std::clamp(bar.visible, c0, std::max(c0, c1)) : c0;
    const bool plain_rest = bar.full_width && !(has_text && shape);
    uint8_t unfilled_px[2];
    value_pixel(unfilled, unfilled_px);
    for (int64_t r = r0; r < r1; ++r) {
        const bool frame_row = r == 0 || r == cell.h - 1;
        const auto at = [&](int64_t c) { return target + Push2_Frame::offset(int(cell.x + c), int(top + r)); };
        if (c0 < filled_end)
            std::memcpy(at(c0), normal.pixel(int(c0), int(r)), size_t(filled_end - c0) * Push2_Frame::BYTES_PER_PIXEL);
        if (plain_rest) {
            if (filled_end < c1) Pixel_Row::fill(at(filled_end), unfilled_px, c1 - filled_end);
            continue;
        }
        for (int64_t c = filled_end; c < c1; ++c) {
            const int x = int(cell.x + c), y = int(top + r);
            const uint8_t* px = normal.pixel(int(c), int(r));
            switch (bar.classify(c, frame_row)) {
            case Bar_Geometry::FILLED: copy_pixel(px, target + Push2_Frame::offset(x, y)); break;
            case Bar_Geometry::WHITE: put_value(target, x, y, VALUE_MASK); break;
            case Bar_Geometry::UNFILLED:
                if (has_text && shape && shape->contains(int(c), int(r)) && !same_pixel(px, ref))
                    copy_pixel(shape->pixel(int(c), int(r)), target + Push2_Frame::offset(x, y));
                else
                    put_value(target, x, y, unfilled);
                break;
            }
        }
    }
}

void Text_Matrix::fill(int32_t value) {
    if (!inst) return;
    uint8_t* target = inst->get_display_buf(Lumadeck_Instance::OWN_MODE, Lumadeck_Instance::CURRENT_BUFFER);
    if (IMAX_Lumadeck_Output* out = output())
        out->debug("fill: %s, w: %d, h: %d, x_offs: %d, y_offs: %d, val: %d", name.c_str(), total_w, total_h, x_offs,
                   y_offs, value);
    const int32_t v = value & VALUE_MASK;
    // Writing zeros would make the system back every page of a buffer that
    // nothing has drawn into yet.
    if (v == 0 && inst->buffers_still_zero()) return;
    const int64_t x0 = std::max<int64_t>(x_offs, 0), x1 = std::min<int64_t>(int64_t(x_offs) + total_w, W);
    const int64_t y0 = std::max<int64_t>(y_offs, 0), y1 = std::min<int64_t>(int64_t(y_offs) + total_h, H);
    if (x0 >= x1 || y0 >= y1) return;
    uint8_t px[2];
    value_pixel(v, px);
    Pixel_Row::fill_rows(target + Push2_Frame::offset(int(x0), int(y0)), Push2_Frame::LINE_BYTES, y1 - y0, px, x1 - x0);
}
