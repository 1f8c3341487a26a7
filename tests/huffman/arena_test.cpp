// The owner of a build's nodes and cells, and running out of memory: nodes and
// cells then come back empty, the arena says so, and the fit of a tree returns
// its failure instead of ending the process.
#include "huffman/arena.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "huffman/bintree.h"
#include "huffman/build.h"
#include "huffman/fittree.h"
#include "huffman/list.h"

using namespace huff;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAddressSanitizer = true;
#else
constexpr bool underAddressSanitizer = false;
#endif

// Limits the child's address space to what it uses now plus a little, so
// that the heap runs out soon.
void limitAddressSpace() {
  long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (64u << 20);
  const rlimit wanted{limit, limit};
  setrlimit(RLIMIT_AS, &wanted);
}

// Takes the heap until not even a small block is left; the blocks are kept.
void exhaustHeap() {
  static std::vector<void*> held;
  held.reserve(1 << 20);
  for (std::size_t size = std::size_t{1} << 20; size >= 16; size /= 2) {
    while (held.size() < held.capacity()) {
      void* block = std::malloc(size);
      if (block == nullptr) break;
      held.push_back(block);
    }
  }
}

FrequencyTable someCounts() {
  FrequencyTable counts{};
  for (int byte = 0; byte < 256; ++byte) counts[byte] = (byte * 7919) % 1000 + 1;
  return counts;
}

TEST(OutOfMemoryDeathTest, NodesAndCellsComeBackEmpty) {
  if (underAddressSanitizer) GTEST_SKIP() << "the sanitizer reserves address space of its own";
  EXPECT_EXIT(
      {
        limitAddressSpace();
        BinTree tree = binTreeEmpty();
        for (BinTree next = binTreeMake(tree, pairMake('x', 1), binTreeEmpty()); !binTreeIsEmpty(next);
             next = binTreeMake(tree, pairMake('x', 1), binTreeEmpty())) {
          tree = next;
        }
        List list = listNil();
        for (List next = listCons(&list, list); !listIsEmpty(next); next = listCons(&list, list)) list = next;
        std::exit(binTreeIsEmpty(tree) || listIsEmpty(list) ? 1 : 0);
      },
      testing::ExitedWithCode(0), "^$");
}

TEST(OutOfMemoryDeathTest, AFitReturnsItsFailure) {
  if (underAddressSanitizer) GTEST_SKIP() << "the sanitizer reserves address space of its own";
  EXPECT_EXIT(
      {
        limitAddressSpace();
        const FrequencyTable counts = someCounts();
        arrayTree tree{};
        exhaustHeap();
        const huff::Failure fitted = huff::fitArrayTree(counts, &tree);
        std::exit(fitted.code == huff::Failed::OutOfMemory && fitted.error == ENOMEM ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^$");
}

// Nodes made while an arena stands are its own; once it is gone, nodes go to
// the one around it, and a fit inside an arena gives the same tree as one
// outside.
TEST(NodeArena, NestsAndLeavesTheFitAsItIs) {
  const FrequencyTable counts = someCounts();
  arrayTree outside{};
  ASSERT_FALSE(huff::fitArrayTree(counts, &outside).failed());
  const huff::NodeArena outer;
  {
    const huff::NodeArena inner;
    arrayTree within{};
    ASSERT_FALSE(huff::fitArrayTree(counts, &within).failed());
    EXPECT_EQ(std::memcmp(&within, &outside, sizeof outside), 0);
    EXPECT_FALSE(inner.exhausted());
  }
  const BinTree leaf = binTreeMake(binTreeEmpty(), pairMake('a', 3), binTreeEmpty());
  ASSERT_FALSE(binTreeIsEmpty(leaf));
  EXPECT_EQ(pairWeight(binTreeValue(leaf)), 3);
  EXPECT_FALSE(outer.exhausted());
}

}  // namespace
