// huff::Error and the mapping of the libraries' failures onto its codes (see
// errors.h).
#include "huff/errors.h"

namespace huff {

Error::Error(ErrorCode code, const std::string& what, int systemError, int byte)
    : std::runtime_error(what),
      code_(code),
      systemError_(code == ErrorCode::System ? systemError : 0),
      byte_(code == ErrorCode::NoCode ? byte : -1) {}

const char* errorCodeName(ErrorCode code) noexcept {
  switch (code) {
    case ErrorCode::ShortInput: return "ShortInput";
    case ErrorCode::NoCode: return "NoCode";
    case ErrorCode::BadTree: return "BadTree";
    case ErrorCode::BadInput: return "BadInput";
    case ErrorCode::OutputFull: return "OutputFull";
    case ErrorCode::BadArgument: return "BadArgument";
    case ErrorCode::System: return "System";
    case ErrorCode::OutOfMemory: return "OutOfMemory";
  }
  return "unknown";
}

namespace detail {

static ErrorCode codeOf(const Failure& cause, TreesOf trees) {
  switch (cause.code) {
    case Failed::NoCode: return ErrorCode::NoCode;
    case Failed::OutOfMemory: return ErrorCode::OutOfMemory;
    case Failed::SameFile: return ErrorCode::BadArgument;
    case Failed::TreeRefused:
    case Failed::LengthsRefused: return trees == TreesOf::Data ? ErrorCode::BadInput : ErrorCode::BadTree;
    case Failed::PackedShort: return ErrorCode::ShortInput;
    case Failed::PackedOpen:
    case Failed::TextOpen:
    case Failed::TextRead:
    case Failed::TextWrite:
    case Failed::PackedRead:
    case Failed::PackedWrite:
    case Failed::TreeByteOrder:
    case Failed::TreeCreate:
    case Failed::TreeWrite:
    case Failed::TreeRead:
    case Failed::Read:
    case Failed::Write:
    case Failed::None:
      break;
    case Failed::NotHz:
    case Failed::Version:
    case Failed::Flags:
    case Failed::CutShort:
    case Failed::LengthMismatch:
    case Failed::CrcMismatch:
    case Failed::Changed:
    case Failed::Frame:
    case Failed::TrailingBytes:
    case Failed::TreeNeeded:
    case Failed::Values:
      return ErrorCode::BadInput;
  }
  return ErrorCode::System;
}

// The writes of the output, of every kind of run: the packed file of huff's
// compression, the text of its expansion, the file or stream of .hz calls.
static bool outputFailure(const Failure& cause) {
  return cause.code == Failed::Write || cause.code == Failed::PackedWrite || cause.code == Failed::TextWrite;
}

void throwFailure(const Failure& cause, const std::string& what, TreesOf trees) {
  Error error(codeOf(cause, trees), what, cause.error, cause.symbol);
  if (outputFailure(cause)) throw ErrorAccess::ofOutput(std::move(error));
  if (cause.code == Failed::TreeNeeded) {
    throw ErrorAccess::needing(std::move(error), static_cast<std::uint32_t>(cause.value));
  }
  throw error;
}

void throwOutputFailed(const std::string& what, int error) {
  throw ErrorAccess::ofOutput(Error(ErrorCode::System, what, error));
}

// Made while the library loads: an Error made when memory has run out could
// not hold its words, and its copies share them.
static const Error outOfMemory(ErrorCode::OutOfMemory, "out of memory");

void throwOutOfMemory() { throw outOfMemory; }

}  // namespace detail

}  // namespace huff
