// huffdump table: the code of every byte that has a leaf, shortest codes
// first (and by byte value among equal lengths).  Over a text each row adds
// what the code costs there: the byte's count and share, -log2 of the share
// (the bits an ideal code would give it) and the bits its code takes in all;
// the total row holds their means over the text, the entropy under -log2 p
// and the bits a byte under the length, with the entropy bound beside.
#include "programs/huffdump/tableview.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace huff {

TableRows tableRows(const ViewSubject& subject, bool all) {
  const CodeStrings codes = viewCodes(subject.tree);
  TableRows table;
  table.total = totalOf(subject.counts);
  if (table.total > 0) table.entropy = entropyBitsPerByte(subject.counts, table.total);
  for (int byte = 0; byte < 256; ++byte) {
    const auto count = static_cast<std::uint64_t>(subject.counts[byte]);
    const std::string& code = codes[byte];
    if (code.empty()) {
      table.uncoded += count;
      if (count == 0) continue;
    }
    if (subject.counted && count == 0 && !all) {
      table.foldedShortest = table.foldedBytes == 0 ? code.size() : std::min(table.foldedShortest, code.size());
      table.foldedLongest = std::max(table.foldedLongest, code.size());
      ++table.foldedBytes;
      continue;
    }
    const double share = table.total == 0 ? 0.0 : static_cast<double>(count) / static_cast<double>(table.total);
    const std::uint64_t bits = count * code.size();
    table.bits += bits;
    table.rows.push_back(TableRow{byte, count, share, count == 0 ? 0.0 : -std::log2(share), code, bits});
  }
  std::stable_sort(table.rows.begin(), table.rows.end(), [](const TableRow& a, const TableRow& b) {
    if (a.code.empty() != b.code.empty()) return b.code.empty();
    return a.code.size() < b.code.size();
  });
  return table;
}

namespace {

void printCounted(const TableRows& table) {
  std::printf("%4s  %-7s %12s  %7s  %7s  %6s  %12s  %s\n", "byte", "char", "count", "share", "-log2 p", "length",
              "bits", "code");
  for (const TableRow& row : table.rows) {
    const std::string shown = printableByte(row.byte);
    char surprise[16] = "-";
    if (row.count > 0) std::snprintf(surprise, sizeof surprise, "%.3f", row.surprise);
    if (row.code.empty()) {
      std::printf("%4d  %-7s %12" PRIu64 "  %6.2f%%  %7s  %6s  %12s  no code: huff refuses this text\n", row.byte,
                  shown.c_str(), row.count, 100 * row.share, surprise, "-", "-");
      continue;
    }
    std::printf("%4d  %-7s %12" PRIu64 "  %6.2f%%  %7s  %6zu  %12" PRIu64 "  %s\n", row.byte, shown.c_str(), row.count,
                100 * row.share, surprise, row.code.size(), row.bits, row.code.c_str());
  }
  if (table.foldedBytes > 0) {
    std::printf("%4s  %d bytes not in the text, codes of %zu to %zu bits (--all lists them)\n", "+", table.foldedBytes,
                table.foldedShortest, table.foldedLongest);
  }
  const double coded = static_cast<double>(table.total - table.uncoded);
  const double meanLength = coded == 0 ? 0.0 : static_cast<double>(table.bits) / coded;
  const double bound = table.entropy * static_cast<double>(table.total);
  std::printf("%-14s%12" PRIu64 "  %6.2f%%  %7.3f  %6.3f  %12" PRIu64 "  ", "total", table.total,
              table.total == 0 ? 0.0 : 100.0, table.entropy, meanLength, table.bits);
  if (table.uncoded > 0) {
    std::printf("%" PRIu64 " bytes have no code\n", table.uncoded);
  } else if (bound > 0) {
    std::printf("entropy bound %.3f bits: the code takes %.2f%% more\n", bound,
                100 * (static_cast<double>(table.bits) / bound - 1));
  } else {
    std::printf("entropy bound 0 bits\n");
  }
}

}  // namespace

int tableView(const ViewOptions& options) {
  const ViewSubject subject = viewSubject(options);
  const TableRows table = tableRows(subject, options.all);
  std::printf("# %s\n", subject.treeLine.c_str());
  if (subject.counted) {
    std::printf("# %s\n", subject.textLine.c_str());
    printCounted(table);
    return 0;
  }
  std::printf("%4s  %-7s %6s  %s\n", "byte", "char", "length", "code");
  for (const TableRow& row : table.rows) {
    std::printf("%4d  %-7s %6zu  %s\n", row.byte, printableByte(row.byte).c_str(), row.code.size(), row.code.c_str());
  }
  return 0;
}

}  // namespace huff
