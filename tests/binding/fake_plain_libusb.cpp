// A library by the sharing library's name without any of its calls: what a
// plain libusb looks like to the link.
extern "C" __attribute__((visibility("default"))) int libusb_has_capability(unsigned int) { return 0; }
