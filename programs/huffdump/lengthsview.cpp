// huffdump lengths: how many bytes have codes of each length, and, with a
// text, what share of the text they make up, drawn as bars of '#'.  The bars
// follow the share of the text when there is one, else the number of bytes.
#include "programs/huffdump/lengthsview.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace huff {

constexpr int BAR_WIDTH = 50;

namespace {

// A row of one byte that the text does not hold, right after the row before.
bool continuesTail(const LengthRow& row, const LengthRow& before) {
  return row.bytes == 1 && row.count == 0 && row.length == before.lastLength + 1;
}

// Two spaces and the bar, or nothing for a part of nothing; a part too small
// for a whole mark still gets one.
std::string bar(double part, double whole) {
  if (whole <= 0 || part <= 0) return "";
  const int width = static_cast<int>(part / whole * BAR_WIDTH + 0.5);
  return "  " + std::string(static_cast<std::size_t>(width > 0 ? width : 1), '#');
}

}  // namespace

std::vector<LengthRow> lengthRows(const ViewSubject& subject) {
  const CodeStrings codes = viewCodes(subject.tree);
  std::map<std::size_t, LengthRow> byLength;
  for (int byte = 0; byte < 256; ++byte) {
    const std::size_t length = codes[byte].size();
    if (length == 0) continue;
    LengthRow& row = byLength.try_emplace(length, LengthRow{length, length, 0, 0}).first->second;
    ++row.bytes;
    row.count += static_cast<std::uint64_t>(subject.counts[byte]);
  }
  std::vector<LengthRow> rows;
  for (const auto& entry : byLength) rows.push_back(entry.second);
  std::vector<LengthRow> folded;
  for (std::size_t at = 0; at < rows.size();) {
    std::size_t last = at;
    if (rows[at].bytes == 1 && rows[at].count == 0) {
      while (last + 1 < rows.size() && continuesTail(rows[last + 1], rows[last])) ++last;
    }
    if (last - at >= 2) {
      folded.push_back(LengthRow{rows[at].length, rows[last].length, static_cast<int>(last - at + 1), 0});
      at = last + 1;
    } else {
      folded.push_back(rows[at++]);
    }
  }
  return folded;
}

int lengthsView(const ViewOptions& options) {
  const ViewSubject subject = viewSubject(options);
  const bool counted = subject.counted;
  const std::uint64_t total = totalOf(subject.counts);
  const std::vector<LengthRow> rows = lengthRows(subject);
  int mostBytes = 0;
  double largestShare = 0;
  for (const LengthRow& row : rows) {
    if (row.lastLength != row.length) continue;
    mostBytes = std::max(mostBytes, row.bytes);
    largestShare = std::max(largestShare, static_cast<double>(row.count));
  }

  std::printf("# %s\n", subject.treeLine.c_str());
  if (counted) {
    std::printf("# %s\n", subject.textLine.c_str());
    std::printf("%6s  %5s  %7s\n", "length", "bytes", "of text");
  } else {
    std::printf("%6s  %5s\n", "length", "bytes");
  }
  for (const LengthRow& row : rows) {
    if (row.lastLength != row.length) {
      const std::string range = std::to_string(row.length) + "-" + std::to_string(row.lastLength);
      if (counted) {
        std::printf("%6s  %5d  %6.2f%%  one unused byte at each length\n", range.c_str(), row.bytes, 0.0);
      } else {
        std::printf("%6s  %5d  one byte at each length\n", range.c_str(), row.bytes);
      }
    } else if (counted) {
      const double share = total == 0 ? 0.0 : 100.0 * static_cast<double>(row.count) / static_cast<double>(total);
      std::printf("%6zu  %5d  %6.2f%%%s\n", row.length, row.bytes, share,
                  bar(static_cast<double>(row.count), largestShare).c_str());
    } else {
      std::printf("%6zu  %5d%s\n", row.length, row.bytes, bar(row.bytes, mostBytes).c_str());
    }
  }
  return 0;
}

}  // namespace huff
