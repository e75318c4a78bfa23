// The fuzz targets by name: each is one entry that takes an input and
// always answers 0 (faults show as sanitizer reports). The libFuzzer
// programs and the regression driver find their entry here.
//
//   text    the display engine's text, note, prop and option messages (Text_Fuzz)
//   record  the shared record as another process may leave it, read by a
//           loader of the sharing library and its compositor (Record_Fuzz)
//   object  every message of the qor_zem object through its host binding (Object_Fuzz)
//   script  zem-host's script reader and runner with a PNG picture, and
//           the host's message-text parser (Script_Fuzz)
#pragma once

#include <cstddef>
#include <cstdint>

struct Fuzz_Target {
    using Entry = int (*)(const uint8_t* data, size_t size);
    const char* name;
    Entry run;
};

class Fuzz_Targets {
public:
    // Null for an unknown name.
    static const Fuzz_Target* find(const char* name);
    // The names, separated by blanks, for usage lines.
    static const char* names();
};
