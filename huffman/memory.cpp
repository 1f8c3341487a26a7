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

// Nodes and cells are never freed during a run, by design; the process's exit
// releases them.  In a sanitizer build, tell the leak checker that the blocks
// made by binTreeMake and listCons (kept out of line for this) are meant to
// stay.  Every other leak is still reported.  This file is linked into every
// program that makes a node or a cell, because they call huffmanOutOfMemory.
#if defined(__SANITIZE_ADDRESS__)
#define HUFF_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HUFF_LEAK_CHECKER 1
#endif
#endif

#ifdef HUFF_LEAK_CHECKER
extern "C" const char* __lsan_default_suppressions() { return "leak:binTreeMake\nleak:listCons\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
