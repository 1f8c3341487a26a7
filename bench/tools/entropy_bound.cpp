// Prints the order-0 entropy bound of a file: the fewest bytes that any code
// giving each byte value a fixed code of its own can pack the file into,
// sum over values of count * log2(size / count) bits.
//
//   entropy_bound FILE    prints "<bytes> <bits per byte>"
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: entropy_bound FILE\n");
    return 1;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<unsigned char> block(std::size_t{1} << 17);
  std::uint64_t counts[256] = {};
  std::uint64_t total = 0;
  for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), file)) > 0;) {
    for (std::size_t i = 0; i < got; ++i) ++counts[block[i]];
    total += got;
  }
  std::fclose(file);
  double bits = 0;
  for (const std::uint64_t count : counts) {
    if (count > 0) bits += static_cast<double>(count) * std::log2(static_cast<double>(total) / static_cast<double>(count));
  }
  std::printf("%.0f %.4f\n", std::ceil(bits / 8), total > 0 ? bits / static_cast<double>(total) : 0.0);
  return 0;
}
