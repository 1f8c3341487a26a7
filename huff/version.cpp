// The version of the library that runs, for the C++ face and the C interface
// alike: the headers' own, as this library was compiled with them.
#include "huff/huff.h"
#include "huff/huff_c.h"

const char* huff::version() noexcept { return HUFF_VERSION_STRING; }

extern "C" const char* huff_version(void) { return HUFF_VERSION_STRING; }
