// One cell of a text matrix: a rectangle of the display that shows one
// string in one font, size and alignment, with its colours, an optional
// percentage bar and the pictures of its last rasterisation. Cells are
// plain records: writers set fields and mark the cell dirty, and the
// owning matrix draws it at its next refresh.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "text/Pixel_Cache.h"

class Text_Matrix;

class Text_Cell {
public:
    Text_Cell() = default;
    Text_Cell(const Text_Cell&) = delete;

    // Moving assignment: the destination takes the source's content and its
    // pictures; the source keeps its content but loses its pictures. The
    // face, the position and the bar settings stay with the destination.
    Text_Cell& operator=(Text_Cell& other);
    // Same text and the same red, green and blue of fg and bg.
    bool operator==(const Text_Cell& other) const;
    bool operator!=(const Text_Cell& other) const { return !(*this == other); }

    // Resets text, colours, bar value and pictures. With check, dirty
    // becomes whether the cell showed anything but the cleared content.
    // Returns dirty.
    bool clear(bool check);
    // One line for dumps; short form for Push 1 matrices.
    std::string to_string(bool short_form) const;

    Text_Matrix* matrix = nullptr;
    bool dirty = false;
    bool value_changed = false;
    std::string text;
    std::string font = "Courier New";
    std::string face = "bold";
    int32_t col = 0, row = 0;
    int32_t x = 0, y = 0;
    int32_t w = 0, h = 0;
    int32_t align = 1;
    int32_t size = 20;
    float fg[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float bg[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // In force while its alpha is not 0: replaces bg as the background.
    float overlay[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float erase[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    bool auto_fg = true;
    int32_t v = 100;  // bar value in percent of the width; 100 = no bar
    bool use_erase = false;
    int32_t adjust = 0;
    int32_t range_start = -1, range_end = -1;
    int32_t velocity = 0;
    std::unique_ptr<Pixel_Cache> render_buf;   // the normal picture
    std::unique_ptr<Pixel_Cache> overlay_buf;  // the text in white on black, for bars

    static constexpr size_t TO_STRING_BYTES = 128;

private:
    bool shows_cleared_content() const;
};
