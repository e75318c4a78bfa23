// The output adapter of one host object: logging as MAXOutput does, plus
// note and capture lists on outlet 0 and app messages on outlet 1.
#pragma once

#include <string>

#include "IMAX_Lumadeck_Output.h"
#include "MAXOutput.h"

class MAX_Lumadeck_Output : public IMAX_Lumadeck_Output, public MAXOutput {
public:
    MAX_Lumadeck_Output(void** outlets, const char* name, int info_outlet, int trace_outlet, const char* banner);

    // Both stamp their selector on the caller's list, which keeps it.
    void note(const AtomList& list) override;
    void capture(const AtomList& list) override;
    void multi(const AtomList& list) override;
    void multi(const std::string& name, int value) override;
    void multi(const std::string& name, const std::string& text) override;
    ~MAX_Lumadeck_Output() override;
};
