// huffdump's standard output (see standardoutput.h).
//
// A dump prints through stdio on the thread of its large stack, and stdio
// writes whenever its buffer fills: the write that fails may come long before
// the exit where the failure is reported, on another thread, whose errno says
// nothing of it (a dump whose last bytes went out with an earlier write would
// give no reason at all).  So the writes go through a stream of our own,
// which keeps the errno of the first one that fails, and the exit reports
// that.
#include "programs/huffdump/standardoutput.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "programs/common/status.h"

namespace huff {

namespace {

std::atomic<int> firstFailure{0};

void keepFailure(int error) {
  int none = 0;
  firstFailure.compare_exchange_strong(none, error != 0 ? error : EIO);
}

ssize_t writeOut(void*, const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t wrote = ::write(STDOUT_FILENO, bytes + done, size - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      keepFailure(wrote < 0 ? errno : EIO);
      return -1;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return static_cast<ssize_t>(size);
}

// A file system may report a failed write only at the close.
int closeOut(void*) {
  if (::close(STDOUT_FILENO) == 0) return 0;
  keepFailure(errno);
  return -1;
}

void checkStandardOutput() {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0 && std::fclose(stdout) == 0 &&
      firstFailure.load() == 0) {
    return;
  }
  keepFailure(EIO);  // a failure that no write of ours saw
  std::fprintf(stderr, "dump write fail standard output: %s\n", std::strerror(firstFailure.load()));
  std::_Exit(STATUS_FAILED);
}

}  // namespace

void watchStandardOutput() {
  std::atexit(checkStandardOutput);
  cookie_io_functions_t functions{};
  functions.write = writeOut;
  functions.close = closeOut;
  std::FILE* watched = fopencookie(nullptr, "w", functions);
  if (watched == nullptr) return;  // stdout as it is: its failures are still seen, if not always their reason
  // As stdout itself: line by line to a terminal, in blocks to anything else.
  if (isatty(STDOUT_FILENO) == 1) setvbuf(watched, nullptr, _IOLBF, BUFSIZ);
  stdout = watched;
}

}  // namespace huff
