// huffdump table: the code of every byte that has a leaf, shortest codes
// first (and by byte value among equal lengths), with its count in the text.
#include "programs/huffdump/tableview.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "programs/huffdump/view_support.h"

namespace huff {

int tableView(const char* treeName, const char* textName) {
  const CodeStrings codes = viewCodes(viewTree(treeName));
  const bool counted = textName != nullptr;
  const FrequencyTable counts = counted ? viewCounts(textName) : FrequencyTable{};

  std::vector<int> bytes;
  for (int byte = 0; byte < 256; ++byte) {
    if (!codes[byte].empty()) bytes.push_back(byte);
  }
  std::stable_sort(bytes.begin(), bytes.end(), [&](int a, int b) { return codes[a].size() < codes[b].size(); });

  if (counted) {
    std::printf("%4s  %-7s %12s  %6s  %s\n", "byte", "char", "count", "length", "code");
  } else {
    std::printf("%4s  %-7s %6s  %s\n", "byte", "char", "length", "code");
  }
  for (const int byte : bytes) {
    const std::string shown = printableByte(byte);
    if (counted) {
      std::printf("%4d  %-7s %12" PRId64 "  %6zu  %s\n", byte, shown.c_str(), counts[byte], codes[byte].size(),
                  codes[byte].c_str());
    } else {
      std::printf("%4d  %-7s %6zu  %s\n", byte, shown.c_str(), codes[byte].size(), codes[byte].c_str());
    }
  }
  return 0;
}

}  // namespace huff
