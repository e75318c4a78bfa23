// The library instance of this process, shared by the exports and the libusb hooks.
#pragma once

#include "Sharing_Library.h"

Sharing_Library& process_library();
