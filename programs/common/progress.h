// One progress line on standard error for long runs: the input's name, the
// bytes read and the total when it is known, the share done, the rate and
// the time left, redrawn a few times a second and erased at the end.  Shown
// only when standard error is a terminal: for an input of a known size above
// 64 MiB from the start, and for one of no known size (a pipe) once 64 MiB
// of it have been read, so that short runs never flash a line.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace huff {

struct ProgressLine {
  bool shown = false;  // false: every report is ignored
  std::optional<std::uint64_t> totalBytes{};
  std::string name{};  // as the line shows it, shortened to fit
  std::chrono::steady_clock::time_point started{};
  std::chrono::steady_clock::time_point lastDrawn{};
  bool drawn = false;
  const char* program = "huff";  // the name the line begins with
  ~ProgressLine();  // erases a line still drawn, as progressEnd does, when a run ends early
};

constexpr std::uint64_t PROGRESS_MIN_BYTES = 64ull << 20;

// The line of an input shown as shownName, of totalBytes (nullopt when its
// size is not known, as for a pipe).
void progressBegin(ProgressLine* line, const std::string& shownName, std::optional<std::uint64_t> totalBytes,
                   const char* program);
// The line of the file of that name: its size when it is a regular file.
void progressBeginOfFile(ProgressLine* line, const char* name, const char* program = "huff");
// A CodecProgress callback; context is the ProgressLine.
void progressReport(void* context, std::uint64_t inputBytesDone);
void progressEnd(ProgressLine* line);

}  // namespace huff
