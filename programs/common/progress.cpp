// The progress line (see progress.h).  It is drawn with a carriage return and
// erased with an ANSI erase-line, so that nothing of it is left in the terminal
// and nothing of it ever reaches standard output.
#include "programs/common/progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace huff {

using Clock = std::chrono::steady_clock;
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(250);

void progressBegin(ProgressLine* line, const char* inputName, const char* program) {
  *line = ProgressLine{};
  line->program = program;
  struct stat input {};
  if (isatty(STDERR_FILENO) != 1 || stat(inputName, &input) != 0 || !S_ISREG(input.st_mode)) return;
  if (static_cast<std::uint64_t>(input.st_size) <= PROGRESS_MIN_BYTES) return;
  line->shown = true;
  line->totalBytes = static_cast<std::uint64_t>(input.st_size);
  line->started = Clock::now();
  line->lastDrawn = line->started;
}

void progressReport(void* context, std::uint64_t inputBytesDone) {
  auto* line = static_cast<ProgressLine*>(context);
  if (!line->shown) return;
  const auto now = Clock::now();
  if (line->drawn && now - line->lastDrawn < REDRAW_INTERVAL) return;
  line->lastDrawn = now;
  const double seconds = std::chrono::duration<double>(now - line->started).count();
  const double percent = 100.0 * static_cast<double>(inputBytesDone) / static_cast<double>(line->totalBytes);
  const double megabytesPerSecond = seconds > 0 ? static_cast<double>(inputBytesDone) / 1e6 / seconds : 0.0;
  std::fprintf(stderr, "\r%s: %3.0f%%  %.1f MB/s", line->program, percent > 100 ? 100.0 : percent, megabytesPerSecond);
  std::fflush(stderr);
  line->drawn = true;
}

ProgressLine::~ProgressLine() { progressEnd(this); }

void progressEnd(ProgressLine* line) {
  if (line->drawn) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
  line->shown = false;
  line->drawn = false;
}

}  // namespace huff
