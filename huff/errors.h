// The one place where what the libraries return becomes a huff::Error: the
// code a caller acts on is chosen from the library's Failure here and nowhere
// else, and out of memory, wherever it is met, becomes OutOfMemory.
#pragma once

#include <new>
#include <stdexcept>
#include <string>

#include "run/runfault.h"
#include "files/failure.h"
#include "huff/huff.h"

namespace huff::detail {

// The Error of a library failure, with what() the given line.
[[noreturn]] void throwFailure(const Failure& cause, const std::string& what);
// The Error of a run's fault, with the program's line.
[[noreturn]] inline void throwFault(const RunFault& fault) { throwFailure(fault.cause, fault.line()); }

[[noreturn]] void throwOutOfMemory();

// Runs call, out of memory thrown as huff::Error: every public call goes
// through here, so that no std::bad_alloc (nor the std::length_error of a
// container asked for more than it can hold) leaves the library.
template <class Call>
decltype(auto) guarded(Call&& call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    throwOutOfMemory();
  } catch (const std::length_error&) {
    throwOutOfMemory();
  }
}

}  // namespace huff::detail
