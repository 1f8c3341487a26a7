// Why a run of the coder cannot go on, as a value: the library face throws it,
// the program prints it and exits.  Its line is what huff writes on standard
// error, "message: reason".
#pragma once

#include <string>

namespace huff {

struct RunFault {
  std::string message;  // "Read tree FAILED", "same file a.txt", ...
  std::string reason;   // the system's error text, or what is wrong

  std::string line() const { return message + ": " + reason; }
};

}  // namespace huff
