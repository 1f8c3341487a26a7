// The progress line (see progress.h).  It is drawn with a carriage return,
// each drawing ends with an ANSI erase to the end of the line so that a
// shorter one leaves nothing of the longer before it, and it is erased the
// same way at the end, so that nothing of it is left in the terminal and
// nothing of it ever reaches standard output.
#include "programs/common/progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>

namespace huff {

using Clock = std::chrono::steady_clock;
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(250);
// A long name keeps its end, where names differ most, so that the line fits
// a terminal of 80 columns.
constexpr std::size_t NAME_MOST = 32;

namespace {

std::string shortened(const std::string& name) {
  if (name.size() <= NAME_MOST) return name;
  std::size_t from = name.size() - (NAME_MOST - 3);
  // Not inside a character of UTF-8.
  while (from < name.size() && (static_cast<unsigned char>(name[from]) & 0xC0) == 0x80) ++from;
  return "..." + name.substr(from);
}

std::string sizeText(std::uint64_t bytes) {
  char text[32];
  const double mebibytes = static_cast<double>(bytes) / (1 << 20);
  if (mebibytes < 1024) {
    std::snprintf(text, sizeof text, "%.1f MiB", mebibytes);
  } else {
    std::snprintf(text, sizeof text, "%.2f GiB", mebibytes / 1024);
  }
  return text;
}

std::string durationText(double seconds) {
  const auto whole = static_cast<std::uint64_t>(seconds + 0.5);
  char text[32];
  if (whole < 3600) {
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64, whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64, whole / 3600, whole / 60 % 60, whole % 60);
  }
  return text;
}

// What the line says after the program's name, for bytes done of total in
// seconds: "brown.txt: 59.0 MiB of 191.0 MiB (30%), 412 MB/s, 0:03 left", or
// "(stdin): 70.0 MiB, 412 MB/s" without a total; no rate and no time left
// for 0 seconds.
std::string progressText(const std::string& name, std::uint64_t done, std::optional<std::uint64_t> total,
                         double seconds) {
  std::string text = name + ": " + sizeText(done);
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
  if (total) {
    const std::uint64_t shown = done < *total ? done : *total;
    const double percent = *total > 0 ? 100.0 * static_cast<double>(shown) / static_cast<double>(*total) : 100.0;
    char share[16];
    std::snprintf(share, sizeof share, "%.0f%%", percent);
    text += " of " + sizeText(*total) + " (" + share + ")";
  }
  if (rate <= 0) return text;
  char speed[32];
  std::snprintf(speed, sizeof speed, ", %.0f MB/s", rate / 1e6);
  text += speed;
  if (total && done < *total) {
    text += ", " + durationText(static_cast<double>(*total - done) / rate) + " left";
  }
  return text;
}

}  // namespace

void progressBegin(ProgressLine* line, const std::string& shownName, std::optional<std::uint64_t> totalBytes,
                   const char* program) {
  progressEnd(line);
  *line = ProgressLine{};
  line->program = program;
  if (isatty(STDERR_FILENO) != 1) return;
  if (totalBytes && *totalBytes <= PROGRESS_MIN_BYTES) return;
  line->shown = true;
  line->totalBytes = totalBytes;
  line->name = shortened(shownName);
  line->started = Clock::now();
  line->lastDrawn = line->started;
}

void progressBeginOfFile(ProgressLine* line, const char* name, const char* program) {
  struct stat input {};
  std::optional<std::uint64_t> size;
  if (stat(name, &input) == 0 && S_ISREG(input.st_mode)) size = static_cast<std::uint64_t>(input.st_size);
  progressBegin(line, name, size, program);
}

void progressReport(void* context, std::uint64_t inputBytesDone) {
  auto* line = static_cast<ProgressLine*>(context);
  if (!line->shown) return;
  if (!line->totalBytes && inputBytesDone <= PROGRESS_MIN_BYTES) return;
  const auto now = Clock::now();
  if (line->drawn && now - line->lastDrawn < REDRAW_INTERVAL) return;
  line->lastDrawn = now;
  // A rate is only said once it is one of some length of time.
  const double seconds =
      now - line->started < REDRAW_INTERVAL ? 0.0 : std::chrono::duration<double>(now - line->started).count();
  const std::string text = progressText(line->name, inputBytesDone, line->totalBytes, seconds);
  std::fprintf(stderr, "\r%s: %s\033[K", line->program, text.c_str());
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
