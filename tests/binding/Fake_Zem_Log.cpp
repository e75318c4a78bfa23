/*
 * Keeps the shared state behind the fake libraries: a log of calls, a list of answers for
 * is_push2_open, a flag saying whether a record is handed out, a count of frames filled, and three
 * fixed buffers. Every accessor except the three buffer getters takes the one mutex, so threads
 * calling into the fakes at the same time (the probe test starts eight) cannot corrupt the log.
 * reset puts everything back to its starting state.
 */
#include "Fake_Zem_Log.h"

#include <cstring>
#include <mutex>

#include "Push2_Frame.h"
#include "Shared_Record.h"

namespace fake_zem {
namespace {

std::mutex mutex;
std::vector<std::string> calls;
// Never empty: reset and set_push2_open both leave at least one answer here, so next_push2_open
// can always index it.
std::vector<int> push2_answers{0};
// Stops at the last element, so that answer repeats for every later call.
size_t next_answer = 0;
bool record_present = false;
int filled = 0;
alignas(8) uint8_t record_area[Record_Offset::end];
alignas(8) uint8_t frame[Push2_Frame::BLOCK_BYTES];
alignas(8) uint8_t stored[Push2_Frame::BLOCK_BYTES];

}  // namespace

void reset() {
    std::lock_guard<std::mutex> lock(mutex);
    calls.clear();
    push2_answers = {0};
    next_answer = 0;
    record_present = false;
    filled = 0;
    std::memset(record_area, 0, sizeof record_area);
    std::memset(frame, 0, sizeof frame);
    std::memset(stored, 0, sizeof stored);
}

void record(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(call);
}

std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> taken;
    taken.swap(calls);
    return taken;
}

void set_push2_open(const std::vector<int>& answers) {
    std::lock_guard<std::mutex> lock(mutex);
    // An empty list would leave nothing to answer, so it becomes the single answer 0.
    push2_answers = answers.empty() ? std::vector<int>{0} : answers;
    next_answer = 0;
}

int next_push2_open() {
    std::lock_guard<std::mutex> lock(mutex);
    // Example: answers {1, 0} give 1, then 0, then 0 for every call after that.
    const int answer = push2_answers[next_answer];
    if (next_answer + 1 < push2_answers.size()) ++next_answer;
    return answer;
}

void set_has_record(bool on) {
    std::lock_guard<std::mutex> lock(mutex);
    record_present = on;
}

bool has_record() {
    std::lock_guard<std::mutex> lock(mutex);
    return record_present;
}

// These three return the buffers without taking the lock, so reads and writes through the pointers
// are not guarded by the mutex.
uint8_t* record_bytes() { return record_area; }
uint8_t* last_frame() { return frame; }
uint8_t* store() { return stored; }

int frames_filled() {
    std::lock_guard<std::mutex> lock(mutex);
    return filled;
}

void count_filled() {
    std::lock_guard<std::mutex> lock(mutex);
    ++filled;
}

}  // namespace fake_zem
