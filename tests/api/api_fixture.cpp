// See api_fixture.h.
#include "api/api_fixture.h"

#include <cstring>

std::string threeLeafTreeFile() {
  std::string file(6 + 512 * 5, '\0');
  auto put16 = [&file](std::size_t at, int value) {
    file[at] = static_cast<char>(value & 0xFF);
    file[at + 1] = static_cast<char>((value >> 8) & 0xFF);
  };
  put16(0, 512);
  put16(2, 5);  // firstFreeNode
  put16(4, 0);  // topNode
  struct Entry {
    char node;
    int left, right;
  };
  const Entry entries[] = {{' ', 1, 2}, {'a', -1, -1}, {' ', 3, 4}, {'b', -1, -1}, {'c', -1, -1}};
  for (std::size_t k = 0; k < 512; ++k) {
    const Entry entry = k < 5 ? entries[k] : Entry{0, -1, -1};
    file[6 + 5 * k] = entry.node;
    put16(7 + 5 * k, entry.left);
    put16(9 + 5 * k, entry.right);
  }
  return file;
}
