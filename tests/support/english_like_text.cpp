// Writes the tests' English-like text to a file, for the benchmarks and check
// scripts when no corpus is at hand: the same seed gives the same bytes on
// every machine, so figures taken on it can be compared.
//
//   english_like_text BYTES FILE [SEED]     (SEED defaults to 1)
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/english_text.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: english_like_text BYTES FILE [SEED]\n");
    return 2;
  }
  char* end = nullptr;
  errno = 0;
  const unsigned long long size = std::strtoull(argv[1], &end, 10);
  const unsigned long long seed = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1;
  if (errno != 0 || end == argv[1] || *end != '\0' || argv[1][0] == '-') {
    std::fprintf(stderr, "english_like_text: %s is not a byte count\n", argv[1]);
    return 2;
  }
  const std::vector<std::uint8_t> text = testtext::englishLikeText(size, seed);
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "english_like_text: %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "english_like_text: %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  return 0;
}
