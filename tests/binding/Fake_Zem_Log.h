// What the fake display-sharing libraries of these tests were asked, and
// what they answer. The fakes are separate modules that the link loads by
// path; each links this one shared library, as the test program does, so
// all of them write to and read from the same state in the process.
//
// Calls are logged as text in the order they came, e.g.
// "viewport(-1, 0, -1, -1, -1, -1, -1, -1, -1)" or "fill_buf(0, 0, 0, 160, 1)"
// (the buffer pointer left out).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fake_zem {

// Empties the log, answers "not open", drops the record, clears the buffers.
void reset();
void record(const std::string& call);
// The calls logged since the last take (or reset), oldest first.
std::vector<std::string> take();

// libusb_zem_is_push2_open answers these in turn; the last one repeats.
void set_push2_open(const std::vector<int>& answers);
int next_push2_open();

// The record libusb_zem_get_state hands out, or none (null).
void set_has_record(bool on);
bool has_record();
uint8_t* record_bytes();

// The last frame handed over with fetch 0, and what fetch 1 copies out.
uint8_t* last_frame();
uint8_t* store();
// How many frames were handed over with fetch 0.
int frames_filled();
void count_filled();

}  // namespace fake_zem
