// See printers.h.
#include "support/printers.h"

#include <cstring>
#include <ostream>

namespace huff {

namespace {

// The switch has no default, so a compiler that checks switches over enums can warn when an
// enumerator has no case here. A value outside the enum falls through to the null return, which
// PrintTo has to test before it streams the name.
const char* failedName(Failed code) {
  switch (code) {
    case Failed::None: return "None";
    case Failed::TextOpen: return "TextOpen";
    case Failed::TextRead: return "TextRead";
    case Failed::TextWrite: return "TextWrite";
    case Failed::PackedOpen: return "PackedOpen";
    case Failed::PackedRead: return "PackedRead";
    case Failed::PackedWrite: return "PackedWrite";
    case Failed::NoCode: return "NoCode";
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
    case Failed::TreeNeeded: return "TreeNeeded";
    case Failed::Values: return "Values";
    case Failed::OutOfMemory: return "OutOfMemory";
  }
  // Null rather than a placeholder text, so that PrintTo can give the number, as in Failed(99).
  return nullptr;  // a value outside the enum
}

}  // namespace

void PrintTo(Failed code, std::ostream* out) {
  if (const char* name = failedName(code)) {
    *out << name;
  } else {
    *out << "Failed(" << static_cast<int>(code) << ")";
  }
}

// Starts with the name of the code, then adds the details that differ from their resting values.
// Those are 0 for error, frame and value but -1 for symbol, node and link, so symbol 0 is printed
// while frame 0 is left out. A new field needs its own resting value tested here.
void PrintTo(const Failure& failure, std::ostream* out) {
  PrintTo(failure.code, out);
  if (failure.error != 0) *out << ", error " << failure.error << " (" << std::strerror(failure.error) << ")";
  if (failure.symbol != -1) *out << ", symbol " << failure.symbol;
  // Refusal has no table of names here, so its number is printed.
  if (failure.refusal != Refusal::None) *out << ", refusal " << static_cast<int>(failure.refusal);
  if (failure.node != -1) *out << ", node " << failure.node;
  if (failure.link != -1) *out << ", link " << failure.link;
  if (failure.frame != 0) *out << ", frame " << failure.frame;
  if (failure.value != 0) *out << ", value " << failure.value;
}

}  // namespace huff
