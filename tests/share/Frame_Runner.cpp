/*
 * Pushes one frame through a loaded library's transfer hook as the display process would, and
 * returns the bytes as they stand after the hook ran on each transfer. front_buffer picks the
 * compositor's source buffer, and reference_fade_field gives the fade result that tests compare
 * against.
 */
#include "Frame_Runner.h"

#include "Share_Test_Support.h"
#include "Sharing_Library.h"

std::vector<uint8_t> send_frame(Sharing_Library& library, const std::vector<uint8_t>& block) {
    Header_Bytes header = frame_header();
    library.transfer_submitted(header.data(), int(header.size()));
    std::vector<uint8_t> sent;
    for (int k = 0; k < CHUNKS; ++k) {
        // The block must hold at least CHUNKS × CHUNK bytes; each slice gets its own copy because
        // the hook may write into it.
        std::vector<uint8_t> chunk(block.begin() + long(k * CHUNK), block.begin() + long((k + 1) * CHUNK));
        library.transfer_submitted(chunk.data(), int(chunk.size()));
        sent.insert(sent.end(), chunk.begin(), chunk.end());
    }
    return sent;
}

// Any nonzero g_render_buf selects buffer 1, so a stray value such as 7 still gives buffer 1.
uint8_t* front_buffer(shared_state& record) { return record.render_buf[record.g_render_buf != 0 ? 1 : 0]; }

int reference_fade_field(int a, int b, int fade) {
    // volatile makes each single-precision step store and round on its own, so the steps cannot be
    // fused or kept at wider precision.
    volatile float value = float(b - a);
    value = value / 63.0f;
    value = value * float(fade);
    value = value + float(a);
    return int(value);
}
