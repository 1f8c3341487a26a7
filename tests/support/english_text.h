// A large, realistic text made on the spot, so that no test needs a corpus
// from outside the repository.
//
// Words of one to a dozen letters, drawn from a fixed vocabulary with a
// Zipf-like skew; the letters themselves follow English-like frequencies.
// Sentences start with a capital and end with punctuation, lines break near
// 70 columns, and a thin sprinkling of digits, brackets, quotes and control
// bytes gives the rare bytes that take long codes.  The generator is its own
// (no std distribution, whose results differ between libraries), so a seed
// gives the same bytes everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace testtext {

std::vector<std::uint8_t> englishLikeText(std::size_t size, std::uint64_t seed = 1);

// size bytes drawn uniformly and independently from alphabet (not empty),
// from the same generator: a memoryless text, random DNA from "ACGT".
std::vector<std::uint8_t> uniformText(std::size_t size, std::string_view alphabet, std::uint64_t seed = 1);

}  // namespace testtext
