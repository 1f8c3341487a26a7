// The words of the .hz faults (see faulttext.h).
#include "hz/faulttext.h"

#include <cstring>

namespace huff {

// Picks the one phrase for a fault in a switch whose cases all return. The fault decides which
// other fields of the result are read: error as an errno, value as a version, flags, byte, frame
// or count, and detail as the reason in brackets. Whoever sets such a fault must set its field
// too.
std::string hzFaultText(const HzResult& result) {
  switch (result.fault) {
    case HzFault::None:
      return "done";
    case HzFault::Read:
      return std::string("read failed: ") + std::strerror(result.error);
    case HzFault::Write:
      return std::string("write failed: ") + std::strerror(result.error);
    case HzFault::NotHz:
      return "not in .hz format";
    case HzFault::Version:
      return "unknown .hz version " + std::to_string(result.value) + " (this huffz reads versions " +
             std::to_string(HZ_VERSION) + " and " + std::to_string(HZ_VERSION_FRAMES) + ")";
    case HzFault::Flags:
      return "damaged: unknown flags " + std::to_string(result.value) + " in the header";
    case HzFault::CutShort:
      return "damaged: the file is cut short";
    case HzFault::Tree:
      return std::string("damaged: the tree in the header is not sound (") + result.detail + ")";
    case HzFault::NoCode:
      return "byte " + std::to_string(result.value) + " has no code in the tree file";
    case HzFault::LengthMismatch:
      return "damaged: it expands to another length than its header says";
    case HzFault::CrcMismatch:
      return "damaged: the CRC-32 of what it expands to is not the one in its header";
    case HzFault::Changed:
      return "the file changed while it was being packed";
    case HzFault::Frame:
      return "damaged: frame " + std::to_string(result.value) + " is not sound (" + result.detail + ")";
    case HzFault::Trailing:
      // A count of 1 gives "1 byte follows"; 2 gives "2 bytes follow".
      return "damaged: " + std::to_string(result.value) + (result.value == 1 ? " byte follows" : " bytes follow") +
             " the end of the data";
  }
  // The switch has no default, so a compiler can warn of an enumerator left without words; a value
  // that matches no case ends here.
  return "unknown failure";
}

}  // namespace huff
