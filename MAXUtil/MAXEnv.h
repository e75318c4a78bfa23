// The support library's access to the host's symbol table.
#pragma once

#include "max_host.h"

class MAXEnv {
public:
    MAXEnv() {}
    ~MAXEnv() {}

    // The host's interned symbol for the text.
    static symbol* gensym(const char* text);
};
