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

void reportVerbose(const HuffzRun& run, const std::string& line) {
  if (run.options->verbose && !run.options->quiet) std::fprintf(stderr, "%s\n", line.c_str());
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

std::string faultText(const huff::HzResult& result) {
  using huff::HzFault;
  switch (result.fault) {
    case HzFault::None:
      return "done";
    case HzFault::Read:
      return std::string("read failed: ") + std::strerror(result.error);
    case HzFault::Write:
      return std::string("write failed: ") + std::strerror(result.error);
    case HzFault::NotHz:
      return "not in .hz format";
    case HzFault::Version:
      return "unknown .hz version " + std::to_string(result.value) + " (this huffz reads versions " +
             std::to_string(huff::HZ_VERSION) + " and " + std::to_string(huff::HZ_VERSION_FRAMES) + ")";
    case HzFault::Flags:
      return "damaged: unknown flags " + std::to_string(result.value) + " in the header";
    case HzFault::CutShort:
      return "damaged: the file is cut short";
    case HzFault::Tree:
      return std::string("damaged: the tree in the header is not sound (") + result.detail + ")";
    case HzFault::NoCode:
      return "byte " + std::to_string(result.value) + " has no code in the tree file";
    case HzFault::LengthMismatch:
      return "damaged: it expands to another length than its header says";
    case HzFault::CrcMismatch:
      return "damaged: the CRC-32 of what it expands to is not the one in its header";
    case HzFault::Changed:
      return "the file changed while it was being packed";
    case HzFault::Frame:
      return "damaged: frame " + std::to_string(result.value) + " is not sound (" + result.detail + ")";
    case HzFault::Trailing:
      return "damaged: " + std::to_string(result.value) + (result.value == 1 ? " byte follows" : " bytes follow") +
             " the end of the data";
  }
  return "unknown failure";
}

}  // namespace huff
