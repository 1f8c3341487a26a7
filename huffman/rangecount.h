// Byte counts of a large regular file, counted in ranges side by side.
//
// Counting runs about as fast as the file can be copied out of the page cache,
// so one thread that reads and counts a block at a time is bound by both.  Each
// range is read with pread by a thread of the run's crew and counted into a
// table of its own; the tables are summed at the end, so the result does not
// depend on how the file was split.
#pragma once

#include <cstdint>

#include "common/workcrew.h"
#include "common/failure.h"
#include "huffman/build.h"

namespace huff {

// Adds the counts of bytes [0, size) of the open file to counts, in one range
// for each thread of the crew.  A failure is TextRead with the errno of the
// read that failed.
Failure rangeCountAdd(int fd, std::uint64_t size, WorkCrew& crew, FrequencyTable* counts);

}  // namespace huff
