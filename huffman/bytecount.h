// Byte counting for generate mode: adds the bytes of a block to a frequency table.
//
// A text often repeats one byte many times in a row (spaces, zeros), and
// incrementing the same counter back to back makes every increment wait for
// the one before it.  The block is therefore counted into several tables, one
// per byte lane, and the tables are summed at the end.
#pragma once

#include <cstdint>
#include <span>

#include "huffman/build.h"

namespace huff {

// Adds the count of every byte value in data to table.
void byteCountAdd(FrequencyTable* table, std::span<const std::uint8_t> data);

}  // namespace huff
