// What the display library may send out of the object: note and capture
// lists on outlet 0, app messages on outlet 1, and every log level.
#pragma once

#include <string>

#include "IMAXOutput.h"

class AtomList;

class IMAX_Lumadeck_Output : public virtual IMAXOutput {
public:
    virtual void note(const AtomList& list) = 0;
    virtual void capture(const AtomList& list) = 0;
    virtual void multi(const AtomList& list) = 0;
    virtual void multi(const std::string& name, int value) = 0;
    virtual void multi(const std::string& name, const std::string& text) = 0;

protected:
    ~IMAX_Lumadeck_Output() = default;
};
