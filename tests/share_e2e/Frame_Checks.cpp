/*
 * Judges a frame received by the simulated controller against expected pictures. Plug-in areas
 * must match exactly, every other pixel must be the display process's gradient or white, and faded
 * areas must match a blend computed per colour field through Fade_Table. fade_of tries every fade
 * from 0 to 63 through fade_share and keeps the one that explains the most sampled pixels.
 */
#include "Frame_Checks.h"

#include "Fade_Table.h"
#include "Push2_Frame.h"
#include "Test_Picture.h"

namespace frame_checks {

namespace {

// A pixel counts as the display process's when it equals the gradient at that column or is white;
// its row plays no part.
bool daw_pixel(uint16_t pixel, int x) {
    return pixel == Test_Picture::gradient(x) || pixel == Test_Picture::WHITE;
}

// The blend of two whole pixels, field by field, as the library computes it.
uint16_t blend(uint16_t plugin, uint16_t daw, int fade) {
    // The three fields are bits 0 to 4, 5 to 10 and 11 to 15. Each field is blended separately and
    // then put back in its place.
    const int red = Fade_Table::field(plugin & 0x1F, daw & 0x1F, fade);
    const int green = Fade_Table::field((plugin >> 5) & 0x3F, (daw >> 5) & 0x3F, fade);
    const int blue = Fade_Table::field(plugin >> 11, daw >> 11, fade);
    return uint16_t(red | green << 5 | blue << 11);
}

}  // namespace

uint16_t link_pixel(int x, int y) {
    return uint16_t(x * 37u + y * 1031u + 0x0841u);
}

std::vector<uint8_t> link_picture() {
    std::vector<uint8_t> block(Push2_Frame::BLOCK_BYTES, 0);
    for (int y = 0; y < Push2_Frame::HEIGHT; ++y)
        for (int x = 0; x < Push2_Frame::WIDTH; ++x) {
            // Each pixel is stored low byte first at its offset in the block.
            block[Push2_Frame::offset(x, y)] = uint8_t(link_pixel(x, y));
            block[Push2_Frame::offset(x, y) + 1] = uint8_t(link_pixel(x, y) >> 8);
        }
    return block;
}

Daw_Line::Daw_Line(const Sim_Frame& frame, int clean_line) : frame(frame), line(clean_line) {}

uint16_t Daw_Line::at(int x) const {
    if (line == NO_LINE) return Test_Picture::gradient(x);
    // Only white is read from the clean line; any other value there is taken to be the gradient.
    return frame.pixel(x, line) == Test_Picture::WHITE ? Test_Picture::WHITE : Test_Picture::gradient(x);
}

bool shows_daw(const Sim_Frame& frame, const Area& except) {
    for (int y = 0; y < Push2_Frame::HEIGHT; ++y)
        for (int x = 0; x < Push2_Frame::WIDTH; ++x)
            if (!except.contains(x, y) && !daw_pixel(frame.pixel(x, y), x)) return false;
    return true;
}

bool shows(const Sim_Frame& frame, const Area& area, const Picture& picture) {
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x)
            if (frame.pixel(x, y) != picture(x, y)) return false;
    return true;
}

double fade_share(const Sim_Frame& frame, const Area& area, const Picture& picture, int fade, const Daw_Line& daw,
                  int step) {
    long total = 0, matched = 0;
    for (int y = area.y; y < area.y + area.h; y += step)
        for (int x = area.x; x < area.x + area.w; x += step) {
            ++total;
            if (frame.pixel(x, y) == blend(picture(x, y), daw.at(x), fade)) ++matched;
        }
    // An empty area, or one the step never reaches, gives 0.
    return total ? double(matched) / double(total) : 0.0;
}

int fade_of(const Sim_Frame& frame, const Area& area, const Picture& picture, const Daw_Line& daw, double share,
            int step) {
    int best = -1;
    double best_share = share;
    for (int fade = 0; fade <= 63; ++fade) {
        const double s = fade_share(frame, area, picture, fade, daw, step);
        // With >=, a fade must reach `share` to count, and ties go to the higher fade. For
        // example, with share 0.9, a best of 0.85 leaves -1.
        if (s >= best_share) {
            best = fade;
            best_share = s;
        }
    }
    return best;
}

}  // namespace frame_checks
