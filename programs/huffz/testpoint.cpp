// The test points of huffz (see testpoint.h).
#include "programs/huffz/testpoint.h"

#ifdef HUFF_TEST_POINTS
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#endif

namespace huff {

// Holds a run at a named point by means of two files, when built with HUFF_TEST_POINTS. Otherwise
// the body is empty, which is why name may go unused.
void testPoint([[maybe_unused]] const char* name) {
#ifdef HUFF_TEST_POINTS
  const char* wanted = std::getenv("HUFFZ_TEST_POINT");
  if (wanted == nullptr) return;
  const char* colon = std::strchr(wanted, ':');
  if (colon == nullptr || std::string(wanted, colon) != name) return;
  const std::string path = colon + 1;
  const int reached = open((path + ".reached").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (reached >= 0) close(reached);
  const struct timespec pause = {0, 1000000};
  // Each turn sleeps 1,000,000 ns, a millisecond, so 60000 turns make about a minute.
  for (int waited = 0; waited < 60000 && access((path + ".go").c_str(), F_OK) != 0; ++waited) nanosleep(&pause, nullptr);
#endif
}

}  // namespace huff
