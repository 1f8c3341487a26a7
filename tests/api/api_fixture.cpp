// See api_fixture.h.
#include "api/api_fixture.h"

#include <cstring>

#include "support/treefiles.h"

std::string threeLeafTreeFile() {
  return testsupport::completeTreeFile({{1, ' ', 2}, {-1, 'a', -1}, {3, ' ', 4}, {-1, 'b', -1}, {-1, 'c', -1}});
}
