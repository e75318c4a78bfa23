// The attributes of a qor_zem object: "long" fields that the host writes at
// their offsets (creation arguments "@name value", and messages named after
// them), with their defaults.
#pragma once

#include "max_host.h"

struct Qor_Zem_Attributes {
    // Display mode of the first instance; applied at its next change.
    t_atom_long mode = 0;
    // Refresh period in ms, 1 to 1500.
    t_atom_long period = 1500;
    // Non-zero: the object runs under the DAW.
    t_atom_long m4l = 0;
    // Stored only.
    t_atom_long kill_live = 0;
    // Non-zero: the refresh cycle writes its detailed log lines.
    t_atom_long log_render = 0;
    // Non-zero: frames leave as asynchronous transfers.
    t_atom_long async = 0;
};
