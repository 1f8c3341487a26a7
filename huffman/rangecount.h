// Byte counts of a large regular file, counted in ranges side by side.
//
// Counting runs about as fast as the file can be copied out of the page cache,
// so one thread that reads and counts a block at a time is bound by both.  Each
// range is read with pread by a thread of its own and counted into a table of
// its own; the tables are summed at the end, so the result does not depend on
// how the file was split.
#pragma once

#include <cstdint>

#include "files/failure.h"
#include "huffman/build.h"

namespace huff {

// Adds the counts of bytes [0, size) of the open file to counts, in up to
// ranges parts.  A failure is TextRead with the errno of the read that
// failed.  Where a thread cannot be started its range is counted by the caller.
Failure rangeCountAdd(int fd, std::uint64_t size, unsigned ranges, FrequencyTable* counts);

}  // namespace huff
