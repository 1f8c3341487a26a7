// Why a run of the coder cannot go on, as a value: the library face throws it,
// the program prints it and exits.  Its line is what huff writes on standard
// error, "message: reason"; its cause is the same failure as the libraries
// return it, for a caller that acts on what went wrong rather than prints it.
#pragma once

#include <string>

#include "files/failure.h"

namespace huff {

struct RunFault {
  std::string message;  // "Read tree FAILED", "same file a.txt", ...
  std::string reason;   // the system's error text, or what is wrong
  Failure cause{};      // what failed, its errno and the byte without a code

  std::string line() const { return message + ": " + reason; }
};

}  // namespace huff
