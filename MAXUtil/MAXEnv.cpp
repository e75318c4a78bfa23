/*
 * Forwards to the host's global gensym, returning its interned symbol.
 */
#include "MAXEnv.h"

symbol* MAXEnv::gensym(const char* text) {
    return ::gensym(text);
}
