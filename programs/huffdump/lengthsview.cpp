// huffdump lengths: how many bytes have codes of each length, and, with a
// text, what share of the text they make up, drawn as bars of '#'.  The bars
// follow the share of the text when there is one, else the number of bytes.
//
// A deep tree gives a long tail of lengths held by one unused byte each (a
// fitted tree's chain of bytes the text lacks, the built-in tree's rare bytes);
// three or more such lengths in a row take one line.
#include "programs/huffdump/lengthsview.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>

#include "programs/huffdump/view_support.h"

namespace huff {

constexpr int BAR_WIDTH = 50;

namespace {

struct LengthRow {
  int bytes = 0;
  std::uint64_t count = 0;
};

// Two spaces and the bar, or nothing for a part of nothing; a part too small
// for a whole mark still gets one.
std::string bar(double part, double whole) {
  if (whole <= 0 || part <= 0) return "";
  const int width = static_cast<int>(part / whole * BAR_WIDTH + 0.5);
  return "  " + std::string(static_cast<std::size_t>(width > 0 ? width : 1), '#');
}

// A row of one byte that the text does not hold, at the length given.
bool isTail(const std::pair<const std::size_t, LengthRow>& row, std::size_t length) {
  return row.first == length && row.second.bytes == 1 && row.second.count == 0;
}

}  // namespace

int lengthsView(const char* treeName, const char* textName) {
  const CodeStrings codes = viewCodes(viewTree(treeName));
  const bool counted = textName != nullptr;
  const FrequencyTable counts = counted ? viewCounts(textName) : FrequencyTable{};
  const std::uint64_t total = totalOf(counts);

  std::map<std::size_t, LengthRow> rows;
  int mostBytes = 0;
  double largestShare = 0;
  for (int byte = 0; byte < 256; ++byte) {
    if (codes[byte].empty()) continue;
    LengthRow& row = rows[codes[byte].size()];
    ++row.bytes;
    row.count += static_cast<std::uint64_t>(counts[byte]);
  }
  for (const auto& [length, row] : rows) {
    mostBytes = std::max(mostBytes, row.bytes);
    largestShare = std::max(largestShare, static_cast<double>(row.count));
  }

  if (counted) {
    std::printf("%6s  %5s  %7s\n", "length", "bytes", "of text");
  } else {
    std::printf("%6s  %5s\n", "length", "bytes");
  }
  for (auto at = rows.begin(); at != rows.end(); ++at) {
    const auto& [length, row] = *at;
    auto last = at;
    while (std::next(last) != rows.end() && isTail(*std::next(last), last->first + 1) && isTail(*at, length)) ++last;
    if (std::distance(at, last) >= 2) {
      const std::string range = std::to_string(length) + "-" + std::to_string(last->first);
      const int bytes = static_cast<int>(std::distance(at, last)) + 1;
      if (counted) {
        std::printf("%6s  %5d  %6.2f%%  one unused byte at each length\n", range.c_str(), bytes, 0.0);
      } else {
        std::printf("%6s  %5d  one byte at each length\n", range.c_str(), bytes);
      }
      at = last;
      continue;
    }
    if (counted) {
      const double share = total == 0 ? 0.0 : 100.0 * static_cast<double>(row.count) / static_cast<double>(total);
      std::printf("%6zu  %5d  %6.2f%%%s\n", length, row.bytes, share,
                  bar(static_cast<double>(row.count), largestShare).c_str());
    } else {
      std::printf("%6zu  %5d%s\n", length, row.bytes, bar(row.bytes, mostBytes).c_str());
    }
  }
  return 0;
}

}  // namespace huff
