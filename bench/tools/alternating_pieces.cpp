// Writes a text whose statistics change every 8 KiB, the piece the frame
// planner counts in: a piece of a text file, then a piece of pseudo-random
// bytes (a fixed seed), and so on, to standard output.  Every piece is then a
// frame with a tree of its own, the most frames and trees a text can ask
// for, which makes it the hard case for the memory of huffz's planning.
//
//   alternating_pieces BYTES TEXT_FILE
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: alternating_pieces BYTES TEXT_FILE\n");
    return 2;
  }
  char* end = nullptr;
  errno = 0;
  const unsigned long long total = std::strtoull(argv[1], &end, 10);
  if (errno != 0 || end == argv[1] || *end != '\0' || argv[1][0] == '-') {
    std::fprintf(stderr, "alternating_pieces: %s is not a byte count\n", argv[1]);
    return 2;
  }
  std::FILE* source = std::fopen(argv[2], "rb");
  if (source == nullptr) {
    std::fprintf(stderr, "alternating_pieces: %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  std::vector<unsigned char> text;
  unsigned char block[1 << 16];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, source)) > 0;) text.insert(text.end(), block, block + got);
  std::fclose(source);
  constexpr std::size_t PIECE = 8192;
  if (text.size() < PIECE) {
    std::fprintf(stderr, "alternating_pieces: %s is shorter than a piece\n", argv[2]);
    return 1;
  }
  std::vector<unsigned char> piece(PIECE);
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  std::size_t at = 0;
  for (unsigned long long written = 0, k = 0; written < total; ++k) {
    if (k % 2 == 0) {
      if (at + PIECE > text.size()) at = 0;
      std::memcpy(piece.data(), text.data() + at, PIECE);
      at += PIECE;
    } else {
      for (unsigned char& byte : piece) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<unsigned char>(state >> 24);
      }
    }
    const std::size_t size = static_cast<std::size_t>(std::min<unsigned long long>(PIECE, total - written));
    if (std::fwrite(piece.data(), 1, size, stdout) != size) return 1;
    written += size;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
