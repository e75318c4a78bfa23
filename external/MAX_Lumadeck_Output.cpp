/*
 * Sends what a display engine emits out of one host object. Note and capture lists leave outlet 0
 * under their own selectors. App messages leave outlet 1, either as a whole list or as a name with
 * a number or a text. Logging goes through MAXOutput.
 */
#include "MAX_Lumadeck_Output.h"

#include "AtomList.h"
#include "MAXEnv.h"

namespace {

constexpr int list_outlet = 0;  // note and capture lists
constexpr int app_outlet = 1;   // app messages

}  // namespace

MAX_Lumadeck_Output::MAX_Lumadeck_Output(void** outlets, const char* name, int info_outlet, int trace_outlet,
                                         const char* banner)
    : MAXOutput(outlets, name, info_outlet, trace_outlet, banner) {}

MAX_Lumadeck_Output::~MAX_Lumadeck_Output() {}

void MAX_Lumadeck_Output::note(const AtomList& list) {
    list.selector = MAXEnv::gensym("note");
    output_mess(list_outlet, list, true);
}

void MAX_Lumadeck_Output::capture(const AtomList& list) {
    list.selector = MAXEnv::gensym("capture");
    output_mess(list_outlet, list, true);
}

// The list leaves with whatever selector it already carries; nothing is stamped on it here.
void MAX_Lumadeck_Output::multi(const AtomList& list) {
    output_mess(app_outlet, list, true);
}

// The name is turned into a host symbol, which goes out together with the value.
void MAX_Lumadeck_Output::multi(const std::string& name, int value) {
    output_mess(app_outlet, MAXEnv::gensym(name.c_str()), value);
}

void MAX_Lumadeck_Output::multi(const std::string& name, const std::string& text) {
    output_mess(app_outlet, MAXEnv::gensym(name.c_str()), text.c_str());
}
