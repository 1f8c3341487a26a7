// The words of the tree check (see treecheck.h).
#include "arraytree/treecheck.h"

#include <cstdio>

namespace huff {

// Words the fault that arrayTreeFault finds in a tree: arrayTreeCheck picks the sentence by kind,
// and reason fills in the numbers. An empty string means that no fault was found.
template <typename... Values>
static std::string reason(const char* format, Values... values) {
  // Longer text would be cut to 95 characters; the longest message here, with two 11-character
  // ints, takes 61.
  char text[96];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

std::string arrayTreeCheck(const arrayTree* tree) {
  const ArrayTreeFault fault = arrayTreeFault(*tree);
  switch (fault.kind) {
    case ArrayTreeFault::Kind::None:
      return {};
    case ArrayTreeFault::Kind::Empty:
      return "the tree is empty";
    case ArrayTreeFault::Kind::TopOutOfRange:
      return reason("topNode %d is out of range", fault.node);
    case ArrayTreeFault::Kind::LinkOutOfRange:
      return reason("node %d has %s %d, which is out of range", fault.node, fault.right ? "Right" : "Left", fault.link);
    case ArrayTreeFault::Kind::OneChild:
      return reason("node %d has one child", fault.node);
    case ArrayTreeFault::Kind::ReachedTwice:
      return reason("node %d is reached twice", fault.node);
    case ArrayTreeFault::Kind::RootIsLeaf:
      return "the root is a leaf";
  }
  // Reached only when kind matches no case; the text must not be empty, or the tree would pass as
  // sound.
  return "the tree is unsound";
}

}  // namespace huff
