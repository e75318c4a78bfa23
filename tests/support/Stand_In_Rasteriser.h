// The text drawing of the host runtime, replaced for a test: while this
// object lives, every text the host's text objects draw comes here instead
// of FreeType, so that a test knows each pixel of a cell. It draws one of
// two pictures on the canvas the render erased, and notes what it was asked.
//
//     Stand_In_Rasteriser raster(Text_Ink::Columns);   // or later raster.use(ink)
//     ... draw a cell "AB" ...
//     raster.calls;                 // 1
//     raster.text;                  // "AB" (raster.texts: every text, in order)
//     raster.color, raster.align, raster.size_px   // of the last call
//
// Text_Ink::None draws nothing, so a drawn cell shows its background only.
// Text_Ink::Columns draws character i, unless it is a blank, as two columns
// of ink (2 + 4i and 3 + 4i), rows 1 to height - 2, in the text colour.
// With row_marker set, column 0 of the canvas also carries each row's
// number (red = row % 32 × 8, blue = row / 32 × 8), so that a test sees
// which canvas row landed where.
// Text_Ink::FreeType puts the host's FreeType drawing back in place.
//
// One at a time: the destructor puts FreeType back.
#pragma once

#include <string>
#include <vector>

enum class Text_Ink { FreeType, None, Columns };

class Stand_In_Rasteriser {
public:
    explicit Stand_In_Rasteriser(Text_Ink ink = Text_Ink::FreeType);
    ~Stand_In_Rasteriser();
    Stand_In_Rasteriser(const Stand_In_Rasteriser&) = delete;
    Stand_In_Rasteriser& operator=(const Stand_In_Rasteriser&) = delete;

    // Draws with `ink` from now on, and forgets what was asked so far.
    void use(Text_Ink ink);
    // Forgets what was asked so far (row_marker stays).
    void forget();

    // The canvas column of the first ink column of character i (Columns).
    static int ink_column(int i) { return 2 + 4 * i; }
    static bool is_ink_column(int c) { return c >= 2 && (c - 2) % 4 < 2; }
    static bool is_ink(int c, int r, int height) { return is_ink_column(c) && r >= 1 && r <= height - 2; }

    Text_Ink ink;
    bool row_marker = false;

    // What it was asked to draw.
    int calls = 0;
    std::vector<std::string> texts;
    std::string text;  // the last one
    float color[4] = {};
    long align = 0;
    double size_px = 0;

private:
    static void draw(void* ctx, unsigned char* argb, long width, long height, long rowbytes, const char* text,
                     const float color[4], long align, double size_px, const float* position);
    void note(const char* text, const float color[4], long align, double size_px);
    void draw_columns(unsigned char* argb, long width, long height, long rowbytes) const;
    void draw_row_marker(unsigned char* argb, long height, long rowbytes) const;
};
