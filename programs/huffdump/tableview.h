// huffdump table [TREE] [TEXT]: one line a byte that has a leaf, with its
// code and, over a text, its count, share, -log2 p and bits, and the entropy
// bound beside the total; the exit status.  The page of huffdump html shows
// the same rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "programs/huffdump/view_support.h"

namespace huff {

struct TableRow {
  int byte;
  std::uint64_t count;  // in the text (0 without one)
  double share;         // of the text, 0 to 1
  double surprise;      // -log2 of the share; 0 for a byte the text lacks
  std::string code;     // empty: the tree has no code for the byte
  std::uint64_t bits;   // count times the code length
};

struct TableRows {
  std::vector<TableRow> rows;  // shortest codes first, by byte among equal lengths; bytes without a code last
  // Bytes with a code that the text lacks, when they are folded.
  int foldedBytes = 0;
  std::size_t foldedShortest = 0;
  std::size_t foldedLongest = 0;
  // Over the text.
  std::uint64_t total = 0;
  std::uint64_t bits = 0;     // of the bytes that have a code
  std::uint64_t uncoded = 0;  // bytes of the text without a code
  double entropy = 0;         // bits a byte (order 0)
};

// The rows of subject's tree; over a text the bytes it lacks are folded into
// one line unless all is set.
TableRows tableRows(const ViewSubject& subject, bool all);

int tableView(const ViewOptions& options);

}  // namespace huff
