// The words of .hz failures (see hzwords.h).
#include "messages/hzwords.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "messages/failurewords.h"

namespace huff {

// Words a .hz failure as one phrase, chosen by failure.code, with no file name in it. Faults in a
// tree or a frame get their cause in parentheses from refusalText, which leans on refusalWords.
std::string hzTreeIdText(std::uint32_t id) {
  // Eight digits and the terminating zero: a 32-bit value never needs more, and %08 pads a smaller
  // one, so 0x1a2b becomes "00001a2b".
  char text[9];
  std::snprintf(text, sizeof text, "%08" PRIx32, id);
  return text;
}

// A tree image in a header is whole, so of the image's refusals only its
// count can be at fault, and it is said as it always has been.
static std::string refusalText(const Failure& failure) {
  // refusalWords would put the count itself into this phrase, so the case is caught before the
  // call.
  if (failure.refusal == Refusal::CountAbove512) return "its node count is above 512";
  return refusalWords(failure, "image");
}

// failure.value changes its meaning with the code: a version, header flags, a number of trailing
// bytes or a tree identifier.
std::string hzFaultWords(const Failure& failure) {
  switch (failure.code) {
    case Failed::None:
      return "done";
    case Failed::Read:
      return std::string("read failed: ") + std::strerror(failure.error);
    case Failed::Write:
      return std::string("write failed: ") + std::strerror(failure.error);
    case Failed::NotHz:
      return "not in .hz format";
    case Failed::Version:
      return "unknown .hz version " + std::to_string(failure.value) + " (versions " + std::to_string(HZ_VERSION) +
             " to " + std::to_string(HZ_VERSION_STREAMS) + " are read)";
    case Failed::Flags:
      return "damaged: unknown flags " + std::to_string(failure.value) + " in the header";
    case Failed::CutShort:
      return "damaged: the file is cut short";
    case Failed::TreeRefused:
      return "damaged: the tree in the header is not sound (" + refusalText(failure) + ")";
    case Failed::NoCode:
      return "byte " + std::to_string(failure.symbol) + " has no code in the tree file";
    case Failed::LengthMismatch:
      return "damaged: it expands to another length than its header says";
    case Failed::CrcMismatch:
      return "damaged: the CRC-32 of what it expands to is not the one in its header";
    case Failed::Changed:
      return "the file changed while it was being packed";
    case Failed::Frame:
      return "damaged: frame " + std::to_string(failure.frame) + " is not sound (" + refusalText(failure) + ")";
    case Failed::TrailingBytes:
      // The verb changes with the noun: 1 gives "1 byte follows", 3 gives "3 bytes follow".
      return "damaged: " + std::to_string(failure.value) + (failure.value == 1 ? " byte follows" : " bytes follow") +
             " the end of the data";
    case Failed::TreeNeeded:
      return "needs the tree " + hzTreeIdText(static_cast<std::uint32_t>(failure.value));
    case Failed::OutOfMemory:
      return "out of memory";
    // Codes of runs on plain files, such as TextOpen or SameFile, end here; runFailureWords has
    // the words for those.
    default:
      break;
  }
  return "unknown failure";
}

}  // namespace huff
