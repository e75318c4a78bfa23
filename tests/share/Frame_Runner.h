// Drives a loaded sharing library the way the display process does: a
// header transfer, then the frame's 20 data transfers, each a copy of its
// slice of the frame, and gives back what went out.
#pragma once

#include <cstdint>
#include <vector>

struct shared_state;
class Sharing_Library;

std::vector<uint8_t> send_frame(Sharing_Library& library, const std::vector<uint8_t>& block);
// The front render buffer, as the compositor reads it.
uint8_t* front_buffer(shared_state& record);
// One field of the fade, step by step in single precision, written out here.
int reference_fade_field(int a, int b, int fade);
