// One progress line on standard error for long runs: percent done and MB/s,
// redrawn a few times a second and erased at the end.  Shown only when
// standard error is a terminal and the input is larger than 64 MiB.
#pragma once

#include <chrono>
#include <cstdint>

namespace huff {

struct ProgressLine {
  bool shown = false;  // false: every report is ignored
  std::uint64_t totalBytes = 0;
  std::chrono::steady_clock::time_point started{};
  std::chrono::steady_clock::time_point lastDrawn{};
  bool drawn = false;
  const char* program = "huff";  // the name the line begins with
  ~ProgressLine();  // erases a line still drawn, as progressEnd does, when a run ends early
};

constexpr std::uint64_t PROGRESS_MIN_BYTES = 64ull << 20;

void progressBegin(ProgressLine* line, const char* inputName, const char* program = "huff");
// A CodecProgress callback; context is the ProgressLine.
void progressReport(void* context, std::uint64_t inputBytesDone);
void progressEnd(ProgressLine* line);

}  // namespace huff
