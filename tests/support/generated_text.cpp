// Writes one of the tests' generated texts to a file, for the benchmarks and
// check scripts: the English-like text that stands in for a corpus, or with
// --uniform bytes drawn uniformly from ALPHABET (random DNA from ACGT).  The
// same seed gives the same bytes on every machine, so figures taken on them
// can be compared.
//
//   generated_text [--uniform ALPHABET] BYTES FILE [SEED]     (SEED defaults to 1)
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "support/english_text.h"

static int usage() {
  std::fprintf(stderr, "usage: generated_text [--uniform ALPHABET] BYTES FILE [SEED]\n");
  return 2;
}

int main(int argc, char** argv) {
  std::string_view alphabet;
  if (argc >= 2 && std::strcmp(argv[1], "--uniform") == 0) {
    if (argc < 3 || argv[2][0] == '\0') return usage();
    alphabet = argv[2];
    argc -= 2;
    argv += 2;
  }
  if (argc < 3 || argc > 4) return usage();
  char* end = nullptr;
  errno = 0;
  const unsigned long long size = std::strtoull(argv[1], &end, 10);
  const unsigned long long seed = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1;
  if (errno != 0 || end == argv[1] || *end != '\0' || argv[1][0] == '-') {
    std::fprintf(stderr, "generated_text: %s is not a byte count\n", argv[1]);
    return 2;
  }
  const std::vector<std::uint8_t> text =
      alphabet.empty() ? testtext::englishLikeText(size, seed) : testtext::uniformText(size, alphabet, seed);
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "generated_text: %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "generated_text: %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  return 0;
}
