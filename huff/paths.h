// File names handed on to the C library, where a NUL inside a std::string
// would silently cut the name short and name another file.
#pragma once

#include <string>

namespace huff {

// path.c_str(); throws huff::Error (BadArgument) when path holds a NUL byte.
const char* fileName(const std::string& path);

}  // namespace huff
