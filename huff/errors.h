// The one place where what the libraries return becomes a huff::Error: the
// code a caller acts on is chosen from the library's Failure here and nowhere
// else, and out of memory, wherever it is met, becomes OutOfMemory.
#pragma once

#include <new>
#include <stdexcept>
#include <string>

#include "common/failure.h"
#include "huff/huff.h"
#include "messages/failurewords.h"

namespace huff::detail {

// Whose trees a failure may refuse: a tree the caller gives (a tree file, an
// image, code lengths) is BadTree; a tree that .hz data carries is part of
// that data, and its refusal is damage, BadInput.
enum class TreesOf { Caller, Data };

// The Error of a library failure, with what() the given line.
[[noreturn]] void throwFailure(const Failure& cause, const std::string& what, TreesOf trees = TreesOf::Caller);
// The Error of a failure of a run on files (its tree load and its checks
// included), with what() the line the program prints.
[[noreturn]] inline void throwRunFailure(const Failure& cause, const RunNames& run) {
  throwFailure(cause, runFailureWords(cause, run).line());
}

[[noreturn]] void throwOutOfMemory();

// System for a write to the output that failed: Error::outputFailed().
[[noreturn]] void throwOutputFailed(const std::string& what, int error);

// Sets what huff::Error says beyond its code, errno and byte.
struct ErrorAccess {
  static Error ofOutput(Error error) noexcept {
    error.outputFailed_ = error.code() == ErrorCode::System;
    return error;
  }
  static Error needing(Error error, std::uint32_t treeId) noexcept {
    error.neededTree_ = treeId;
    return error;
  }
};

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
