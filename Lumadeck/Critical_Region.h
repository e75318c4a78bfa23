// The host's process-wide critical region for the length of a scope.
//
// Lock order of the display library: the critical region comes first, then
// the instance manager's mutex, then a display instance's mutex, then a text
// matrix's mutex, then the controller link's mutex. Every matrix-extension
// call runs inside the region, so each operation that takes one of those
// mutexes on a path that may reach the matrix extension (a text matrix's
// layout, drawing and refresh, and everything that refreshes matrices)
// enters the region first. The region is recursive.
#pragma once

#include "max_host.h"

class Critical_Region {
public:
    Critical_Region() { critical_enter(0); }
    ~Critical_Region() { critical_exit(0); }
    Critical_Region(const Critical_Region&) = delete;
    Critical_Region& operator=(const Critical_Region&) = delete;
};
