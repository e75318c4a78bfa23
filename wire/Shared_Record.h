// The record `shared_state` that every process loading the display-sharing
// library maps from one shared file. The plug-in writes its masked frames and
// viewports into it; the display process composites them into its own frames.
//
// Several apps share the display: each app index (0 to 7, an app's instance
// index in the plug-in) has a viewport of its own in `viewports`, all cut
// from the one frame the plug-in writes. The viewport of app 0 sits at the
// offsets the plug-in's link dump reads, so the dump shows app 0.
//
// All integers are native byte order; 32-bit fields are written and read as
// whole words. Pixel blocks are always in their masked wire form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Push2_Frame.h"

struct zem_viewport {
    int32_t x;        // left edge on the display, pixels, even
    int32_t y;        // top line
    int32_t w;        // width in pixels
    int32_t h;        // height in lines
    int32_t x_offs;   // left edge of the source area in the plug-in's frame, even
    int32_t y_offs;   // top line of the source area
    uint16_t chroma;  // key pixel value; NO_CHROMA = no chroma key
    uint16_t reserved0;
    int32_t fade;     // NO_FADE, or 0 (plug-in's picture) to 63 (display process's picture)
    uint32_t show;    // 1: this app's picture is composited; 0: hidden
    uint32_t reserved1;
};

struct shared_state {
    static constexpr int MAX_APPS = 8;

    uint32_t num_instances;  // loaders beside the one that created the file
    uint32_t push2_opened;   // 1 while a controller is open through the library
    uint32_t use_zem;        // non-zero while compositing is wanted
    uint32_t g_render_buf;   // front render buffer: 1 when non-zero, else 0
    uint8_t render_buf[2][Push2_Frame::BLOCK_BYTES];
    uint8_t store_buf[Push2_Frame::BLOCK_BYTES];  // the frame regions as sent
    uint8_t reserved_buf[Push2_Frame::BLOCK_BYTES];
    uint32_t buffer_filled;  // 1: the back render buffer holds a new frame
    uint32_t reserved0;
    uint32_t reserved1;
    uint32_t store_rendered;   // 1: keep the sent frame regions in store_buf
    uint32_t heartbeat_count;  // data transfers since the last heartbeat or swap
    uint32_t reserved2;
    zem_viewport viewports[MAX_APPS];
};

// The one table of where each field lives; the plug-in's link reads the
// record by these byte offsets, so a change here is a change of contract.
namespace Record_Offset {
constexpr size_t num_instances = 0x0;
constexpr size_t push2_opened = 0x4;
constexpr size_t use_zem = 0x8;
constexpr size_t g_render_buf = 0xC;
constexpr size_t render_buf0 = 0x10;
constexpr size_t render_buf1 = 0x50010;
constexpr size_t store_buf = 0xA0010;
constexpr size_t reserved_buf = 0xF0010;
constexpr size_t buffer_filled = 0x140010;
constexpr size_t store_rendered = 0x14001C;
constexpr size_t heartbeat_count = 0x140020;
constexpr size_t viewports = 0x140028;  // app 0's fields follow
constexpr size_t x = 0x140028;
constexpr size_t y = 0x14002C;
constexpr size_t w = 0x140030;
constexpr size_t h = 0x140034;
constexpr size_t x_offs = 0x140038;
constexpr size_t y_offs = 0x14003C;
constexpr size_t chroma = 0x140040;  // 16 bits
constexpr size_t fade = 0x140044;
constexpr size_t show = 0x140048;
constexpr size_t viewport_stride = 0x28;
constexpr size_t end = 0x140168;
}  // namespace Record_Offset

static_assert(offsetof(shared_state, num_instances) == Record_Offset::num_instances, "record layout");
static_assert(offsetof(shared_state, push2_opened) == Record_Offset::push2_opened, "record layout");
static_assert(offsetof(shared_state, use_zem) == Record_Offset::use_zem, "record layout");
static_assert(offsetof(shared_state, g_render_buf) == Record_Offset::g_render_buf, "record layout");
static_assert(offsetof(shared_state, render_buf) == Record_Offset::render_buf0, "record layout");
static_assert(offsetof(shared_state, render_buf) + Push2_Frame::BLOCK_BYTES == Record_Offset::render_buf1, "record layout");
static_assert(offsetof(shared_state, store_buf) == Record_Offset::store_buf, "record layout");
static_assert(offsetof(shared_state, reserved_buf) == Record_Offset::reserved_buf, "record layout");
static_assert(offsetof(shared_state, buffer_filled) == Record_Offset::buffer_filled, "record layout");
static_assert(offsetof(shared_state, store_rendered) == Record_Offset::store_rendered, "record layout");
static_assert(offsetof(shared_state, heartbeat_count) == Record_Offset::heartbeat_count, "record layout");
static_assert(offsetof(shared_state, viewports) == Record_Offset::viewports, "record layout");
static_assert(offsetof(shared_state, viewports) + offsetof(zem_viewport, x) == Record_Offset::x, "record layout");
static_assert(offsetof(shared_state, viewports) + offsetof(zem_viewport, y) == Record_Offset::y, "record layout");
static_assert(offsetof(shared_state, viewports) + offsetof(zem_viewport, w) == Record_Offset::w, "record layout");
static_assert(offsetof(shared_state, viewports) + offsetof(zem_viewport, h) == Record_Offset::h, "record layout");
static_assert(offsetof(shared_state, viewports) + offsetof(zem_viewport, x_offs) == Record_Offset::x_offs, "record layout");
static_assert(offsetof(shared_state, viewports) + offsetof(zem_viewport, y_offs) == Record_Offset::y_offs, "record layout");
static_assert(offsetof(shared_state, viewports) + offsetof(zem_viewport, chroma) == Record_Offset::chroma, "record layout");
static_assert(offsetof(shared_state, viewports) + offsetof(zem_viewport, fade) == Record_Offset::fade, "record layout");
static_assert(offsetof(shared_state, viewports) + offsetof(zem_viewport, show) == Record_Offset::show, "record layout");
static_assert(sizeof(zem_viewport) == Record_Offset::viewport_stride, "record layout");
static_assert(sizeof(shared_state) == Record_Offset::end, "record layout");

// Values the record's fields take by agreement with the plug-in.
namespace Record_Value {
constexpr uint16_t NO_CHROMA = 0xFFFF;
constexpr int32_t NO_FADE = -1;
constexpr int32_t FADE_FULL = 63;  // the display process's picture alone
constexpr int32_t UNCHANGED = -1;  // a viewport argument that leaves its field as it is
constexpr int ALL_APPS = -1;
}  // namespace Record_Value
