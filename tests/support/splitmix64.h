// splitmix64: a small, fast generator whose numbers are the same on every
// platform (the std distributions differ between libraries), so that a seed
// makes the same text everywhere.  The generated texts of the tests and the
// message sets of the benchmarks draw from it.
#pragma once

#include <cstdint>

namespace testsupport {

class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t state_;
};

}  // namespace testsupport
