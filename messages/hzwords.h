// The words of a failure of the .hz container, as huffz and huffdump print
// them after the name of the file and the public face throws them: "damaged:
// the file is cut short", "not in .hz format", "read failed: ...".  Of data
// in memory, they speak of data where the words of a file would not hold
// ("damaged: the data is cut short").  The hz library returns Failures and
// never words them; this is the one place that does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/failure.h"

namespace huff {

// Of what the words are said: data in memory or a file, and the tree the
// call was given, which a byte without a code and a tree that data needs
// name: the file it was loaded from (empty for another) and its identifier.
struct HzWordsOf {
  bool data = false;
  std::string treeFile;
  std::optional<std::uint32_t> treeId;
};

// The identifier of a tree as it is shown: eight hexadecimal digits.
std::string hzTreeIdText(std::uint32_t id);

// "done" for no failure.
std::string hzFaultWords(const Failure& failure, const HzWordsOf& of = {});

}  // namespace huff
