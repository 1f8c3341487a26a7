// Seeded texts for the tests of frames: English-like text, and bytes whose
// statistics are known, to change a text's statistics at known places.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>

#include "hz_test_support.h"
#include "support/english_text.h"

inline std::string english(std::size_t size, std::uint64_t seed) {
  return textOf(testtext::englishLikeText(size, seed));
}

// Seeded bytes drawn evenly from the first `alphabet` values from `base`.
inline std::string restricted(std::size_t size, int base, int alphabet, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(base + static_cast<int>(random() % alphabet));
  return bytes;
}

// Seeded bytes from base up, value k with probability 2^-(k+1) (the last
// takes what is left): Huffman lengths of 1, 2, 3... that chance does not move.
inline std::string halving(std::size_t size, int base, int alphabet, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    const int k = std::countr_zero(static_cast<std::uint32_t>(random()) | 1u << 31);
    byte = static_cast<char>(base + std::min(k, alphabet - 1));
  }
  return bytes;
}
