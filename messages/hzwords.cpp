// The words of .hz failures (see hzwords.h).
#include "messages/hzwords.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "hz/header.h"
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
// count can be at fault, and it is said without the count.
static std::string refusalText(const Failure& failure) {
  // refusalWords would put the count itself into this phrase, so the case is caught before the
  // call.
  if (failure.refusal == Refusal::CountAbove512) return "its node count is above 512";
  return refusalWords(failure, "image");
}

// A byte without a code: in the tree a call was given, and of a tree file
// the file.
static std::string noCodeWords(int byte, const HzWordsOf& of) {
  return "byte " + std::to_string(byte) + " has no code in the tree" +
         (of.treeFile.empty() ? "" : " file " + of.treeFile);
}

// A tree that data names and that is not the one given: of a tree file the
// file, and the tree it is.
static std::string neededTreeWords(std::uint32_t needed, const HzWordsOf& of) {
  const std::string needs = "needs the tree " + hzTreeIdText(needed);
  if (of.treeFile.empty() || !of.treeId) return needs;
  return needs + ", not " + of.treeFile + " (the tree " + hzTreeIdText(*of.treeId) + ")";
}

std::string hzFaultWords(const Failure& failure, const HzWordsOf& of) {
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
             " to " + std::to_string(HZ_VERSION_CONTEXT) + " are read)";
    case Failed::Flags:
      return "damaged: unknown flags " + std::to_string(failure.value) + " in the header";
    case Failed::CutShort:
      return of.data ? "damaged: the data is cut short" : "damaged: the file is cut short";
    case Failed::TreeRefused:
      return "damaged: the tree in the header is not sound (" + refusalText(failure) + ")";
    case Failed::NoCode:
      return noCodeWords(failure.symbol, of);
    case Failed::LengthMismatch:
      return "damaged: it expands to another length than its header says";
    case Failed::CrcMismatch:
      return "damaged: the CRC-32 of what it expands to is not the one it was packed with";
    case Failed::Changed:
      return of.data ? "the data changed while it was being packed" : "the file changed while it was being packed";
    case Failed::Frame:
      return "damaged: frame " + std::to_string(failure.frame) + " is not sound (" + refusalText(failure) + ")";
    case Failed::TrailingBytes:
      return "damaged: " + std::to_string(failure.value) + (failure.value == 1 ? " byte follows" : " bytes follow") +
             " the end of the data";
    case Failed::Values:
      return "damaged: the values in the header are not sound (" + refusalText(failure) + ")";
    case Failed::TreeNeeded:
      return neededTreeWords(static_cast<std::uint32_t>(failure.value), of);
    case Failed::OutOfMemory:
      return "out of memory";
    default:
      break;
  }
  return "unknown failure";
}

}  // namespace huff
