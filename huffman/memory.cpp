// Running out of memory in the huffman module: see huffman/memory.h.
#include "huffman/memory.h"

#include <cstdio>
#include <cstdlib>

void huffmanOutOfMemory() {
  // Standard output first, so that what was printed before stays before.
  std::fflush(stdout);
  std::fputs("out of memory\n", stderr);
  std::exit(10);
}
