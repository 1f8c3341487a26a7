// The test points of huffz (see testpoint.h).
#include "programs/huffz/testpoint.h"

#ifdef HUFF_TEST_POINTS
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#endif

namespace huff {

void testPoint([[maybe_unused]] const char* name) {
#ifdef HUFF_TEST_POINTS
  const char* wanted = std::getenv("HUFFZ_TEST_POINT");
  if (wanted == nullptr) return;
  const char* colon = std::strchr(wanted, ':');
  // Only the first colon separates, so PATH may hold colons itself.
  if (colon == nullptr || std::string(wanted, colon) != name) return;
  const std::string path = colon + 1;
  // The file says which process stands there, for a test that signals it.
  const std::string reachedName = path + ".reached";
  // The id is written under another name and then renamed, so a test that sees PATH.reached never
  // finds it still empty.
  const std::string partName = reachedName + ".part";
  const int reached = open(partName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // If the file cannot be made, the run still waits below.
  if (reached >= 0) {
    const std::string pid = std::to_string(getpid()) + "\n";
    [[maybe_unused]] const ssize_t wrote = write(reached, pid.data(), pid.size());
    close(reached);
    rename(partName.c_str(), reachedName.c_str());
  }
  const struct timespec pause = {0, 1000000};
  // 60000 pauses of 1 ms make the minute; after that the run goes on without PATH.go.
  for (int waited = 0; waited < 60000 && access((path + ".go").c_str(), F_OK) != 0; ++waited)
    nanosleep(&pause, nullptr);
#endif
}

}  // namespace huff
