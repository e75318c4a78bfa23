// The host's console as the Windows tests have it: the platform functions
// post through object_post and object_error, and these keep the lines.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> console_errors();
void clear_console();
