// huffdump lengths [TREE] [TEXT]: a histogram of code lengths, by bytes and
// by share of TEXT; the exit status.  The page of huffdump html draws the
// same rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "programs/huffdump/view_support.h"

namespace huff {

struct LengthRow {
  std::size_t length;
  std::size_t lastLength;  // above length: one byte the text lacks at each length up to this one
  int bytes;               // how many bytes have a code of these lengths
  std::uint64_t count;     // how many bytes of the text they make up
};

// One row for every length some code has, shortest first.  A deep tree gives
// a long tail of lengths held by one byte each that the text lacks (a fitted
// tree's chain of bytes the text lacks, the built-in tree's rare bytes):
// three or more such lengths in a row take one row.
std::vector<LengthRow> lengthRows(const ViewSubject& subject);

int lengthsView(const ViewOptions& options);

}  // namespace huff
