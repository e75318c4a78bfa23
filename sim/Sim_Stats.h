// Counters of one simulated device since it was added.
#pragma once

#include <cstdint>

struct Sim_Stats {
    uint64_t urbs = 0;            // requests submitted to the display endpoint
    uint64_t bytes = 0;           // bytes the device accepted
    uint64_t frames = 0;          // whole frames reassembled
    uint64_t stray_bytes = 0;     // accepted bytes that were not part of any frame
    uint64_t broken_frames = 0;   // frames cut short by a failed or cancelled request
    uint64_t failed_submits = 0;  // submissions refused (Submit_Fail)
    uint64_t stalls = 0;          // requests ended with a stall
    uint64_t shorts = 0;          // requests accepted in part
    uint64_t discarded = 0;       // pending requests cancelled by the host (reaped with -ENOENT)
    uint64_t claims = 0;          // successful claims of interface 0
};
