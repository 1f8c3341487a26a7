// Messages and statuses (see report.h).
#include "programs/huffz/report.h"

#include <cstdio>
#include <cstring>

namespace huff {

std::string shownName(const std::string& name) { return name == "-" ? "(stdin)" : name; }

static void say(const std::string& name, const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "huffz: %s%s%s\n", name.c_str(), name.empty() ? "" : ": ", message.c_str());
}

void reportError(HuffzRun* run, const std::string& name, const std::string& message) {
  say(name, message);
  run->status = HUFFZ_ERROR;
}

void reportWarning(HuffzRun* run, const std::string& name, const std::string& message) {
  if (!run->options->quiet) say(name, "warning: " + message);
  if (run->status == 0) run->status = HUFFZ_WARNING;
}

void reportNote(const HuffzRun& run, const std::string& name, const std::string& message) {
  if (!run.options->quiet) say(name, message);
}

void reportVerbose(const HuffzRun& run, const std::string& line) {
  if (run.options->verbose && !run.options->quiet) std::fprintf(stderr, "%s\n", line.c_str());
}

std::string failedWords(const char* doing, int error) {
  return std::string(doing) + " failed: " + std::strerror(error);
}

std::string percentOf(std::uint64_t packed, std::uint64_t original) {
  if (original == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * static_cast<double>(packed) / static_cast<double>(original));
  return text;
}

std::string sizesLine(std::uint64_t original, std::uint64_t packed) {
  return std::to_string(original) + " -> " + std::to_string(packed) + " (" + percentOf(packed, original) + ")";
}

}  // namespace huff
