// See api_fixture.h.
#include "api/api_fixture.h"

#include <cstring>

#include "support/treefiles.h"

// Turns whatever call throws into plain values. The -1 in the two fallback results is no real
// errno or byte, so a comparison with expected details fails as well as the test itself.
Caught caught(const std::function<void()>& call) {
  try {
    call();
  } catch (const huff::Error& error) {
    return {error.code(), error.systemError(), error.byte(), error.what(), error.outputFailed(), error.neededTree()};
  } catch (const std::exception& other) {
    ADD_FAILURE() << "not a huff::Error: " << other.what();
    return {huff::ErrorCode::BadInput, -1, -1, other.what()};
  }
  ADD_FAILURE() << "nothing thrown";
  return {huff::ErrorCode::BadInput, -1, -1, ""};
}

// Each node is given as first child, letter and second child, with -1 for no child. Node 0 leads
// to 1 and 2, and node 2 to 3 and 4.
std::string threeLeafTreeFile() {
  return testsupport::completeTreeFile({{1, ' ', 2}, {-1, 'a', -1}, {3, ' ', 4}, {-1, 'b', -1}, {-1, 'c', -1}});
}

std::vector<BadTreeFile> badTreeFiles() {
  std::string oneChild = threeLeafTreeFile();
  // Six header bytes, then five per node: the letter, Left, Right. Node 2's Right is at bytes 19
  // and 20, and 0xFFFF there reads as -1.
  oneChild[9 + 5 * 2] = static_cast<char>(0xFF);  // node 2 loses its Right child
  oneChild[10 + 5 * 2] = static_cast<char>(0xFF);
  std::string countAbove = threeLeafTreeFile();
  // The count is stored low byte first: 1 + 2 * 256 = 513.
  countAbove[0] = 1;
  countAbove[1] = 2;  // 513
  return {
      {"short-header", std::string(3, '\0'), "the file ends inside its header", "the image ends inside its header"},
      {"short-entries", threeLeafTreeFile().substr(0, 100), "the file ends inside its node entries",
       "the image ends inside its node entries"},
      {"one-child", oneChild, "node 2 has one child", "node 2 has one child"},
      {"count-513", countAbove, "its node count 513 is above 512", "its node count 513 is above 512"},
  };
}
