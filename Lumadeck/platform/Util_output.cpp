// Where the platform functions report, on every platform.
#include "platform/Util.h"

#include "Console_Output.h"

IMAXOutput& Util::output() {
    return Console_Output::instance();
}
