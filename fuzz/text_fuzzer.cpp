// libFuzzer's entry: every input goes to the shared fuzz entry.
#include <cstddef>
#include <cstdint>

#include "Text_Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return Text_Fuzz::run(data, size);
}
