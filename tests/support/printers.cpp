// See printers.h.
#include "support/printers.h"

#include <cstring>
#include <ostream>

namespace huff {

namespace {

const char* codecFailureName(CodecFailure failure) {
  switch (failure) {
    case CodecFailure::None: return "None";
    case CodecFailure::TextOpen: return "TextOpen";
    case CodecFailure::TextRead: return "TextRead";
    case CodecFailure::TextWrite: return "TextWrite";
    case CodecFailure::PackedOpen: return "PackedOpen";
    case CodecFailure::PackedRead: return "PackedRead";
    case CodecFailure::PackedWrite: return "PackedWrite";
    case CodecFailure::NoCode: return "NoCode";
    case Failed::SameFile: return "SameFile";
    case Failed::TreeByteOrder: return "TreeByteOrder";
    case Failed::TreeCreate: return "TreeCreate";
    case Failed::TreeWrite: return "TreeWrite";
    case Failed::TreeRead: return "TreeRead";
    case Failed::TreeRefused: return "TreeRefused";
    case Failed::PackedShort: return "PackedShort";
    case Failed::Read: return "Read";
    case Failed::Write: return "Write";
    case Failed::LengthsRefused: return "LengthsRefused";
    case Failed::NotHz: return "NotHz";
    case Failed::Version: return "Version";
    case Failed::Flags: return "Flags";
    case Failed::CutShort: return "CutShort";
    case Failed::LengthMismatch: return "LengthMismatch";
    case Failed::CrcMismatch: return "CrcMismatch";
    case Failed::Changed: return "Changed";
    case Failed::Frame: return "Frame";
    case Failed::TrailingBytes: return "TrailingBytes";
    case Failed::OutOfMemory: return "OutOfMemory";
  }
  return nullptr;  // a value outside the enum
}

}  // namespace

void PrintTo(CodecFailure failure, std::ostream* out) {
  if (const char* name = codecFailureName(failure)) {
    *out << name;
  } else {
    *out << "CodecFailure(" << static_cast<int>(failure) << ")";
  }
}

void PrintTo(const CodecOutcome& outcome, std::ostream* out) {
  PrintTo(outcome.code, out);
  if (outcome.error != 0) *out << ", error " << outcome.error << " (" << std::strerror(outcome.error) << ")";
  if (outcome.symbol != -1) *out << ", symbol " << outcome.symbol;
}

}  // namespace huff
