// The words of .hz failures in memory (see hzbufferwords.h).
#include "messages/hzbufferwords.h"

#include "messages/hzwords.h"

namespace huff {

// Words the failures that need the terms of data in memory and passes every other code on to
// hzFaultWords; NotHz reads the same from both.
std::string hzBufferFaultWords(const Failure& failure) {
  switch (failure.code) {
    case Failed::NotHz:
      return "not in .hz format";
    case Failed::CutShort:
      return "damaged: the data is cut short";
    case Failed::NoCode:
      return "byte " + std::to_string(failure.symbol) + " has no code in the tree";
    case Failed::Changed:
      return "the data changed while it was being packed";
    default:
      break;
  }
  return hzFaultWords(failure);
}

}  // namespace huff
