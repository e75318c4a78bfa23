// What the simulated controller can be told to do to the requests (URBs)
// that reach its display endpoint, one request at a time, in the order they
// are submitted.
#pragma once

enum class Sim_Fault {
    Stall,        // the endpoint stalls: the request ends with -EPIPE, nothing accepted
    Timeout,      // the device never answers: the request stays pending until libusb cancels it
    Submit_Fail,  // the submission itself fails with EIO
    Short,        // the device accepts only the first half of the request
    Delay,        // the request completes after the controller's delay; its bytes are read then
};
