// Running out of memory: binTreeMake and listCons end the process with status
// 10 and say so, rather than go on with a null node.
#include <sys/resource.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "huffman/bintree.h"
#include "huffman/list.h"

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

TEST(OutOfMemoryDeathTest, BinTreeMakeEndsTheProcess) {
  if (underAddressSanitizer) GTEST_SKIP() << "the sanitizer reserves address space of its own";
  EXPECT_EXIT(
      {
        limitAddressSpace();
        BinTree tree = binTreeEmpty();
        for (;;) tree = binTreeMake(tree, pairMake('x', 1), binTreeEmpty());
      },
      testing::ExitedWithCode(10), "^out of memory\n$");
}

TEST(OutOfMemoryDeathTest, ListConsEndsTheProcess) {
  if (underAddressSanitizer) GTEST_SKIP() << "the sanitizer reserves address space of its own";
  EXPECT_EXIT(
      {
        limitAddressSpace();
        List list = listNil();
        for (;;) list = listCons(&list, list);
      },
      testing::ExitedWithCode(10), "^out of memory\n$");
}

}  // namespace
