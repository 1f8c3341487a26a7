// Messages and statuses (see report.h).
#include "programs/huffz/report.h"

#include <cstdio>
#include <cstring>

#include "messages/failurewords.h"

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

// A refusal in the words huffz has always used: a tree image in a header is
// whole, so of the image's refusals only its count can be at fault.
static std::string refusalText(const Failure& failure) {
  if (failure.refusal == Refusal::CountAbove512) return "its node count is above 512";
  return refusalWords(failure, "image");
}

std::string faultText(const Failure& failure) {
  switch (failure.code) {
    case Failed::None:
      return "done";
    case Failed::Read:
      return std::string("read failed: ") + std::strerror(failure.error);
    case Failed::Write:
      return std::string("write failed: ") + std::strerror(failure.error);
    case Failed::NotHz:
      return "not in .hz format";
    case Failed::Version:
      return "unknown .hz version " + std::to_string(failure.value) + " (this huffz reads versions " +
             std::to_string(HZ_VERSION) + " and " + std::to_string(HZ_VERSION_FRAMES) + ")";
    case Failed::Flags:
      return "damaged: unknown flags " + std::to_string(failure.value) + " in the header";
    case Failed::CutShort:
      return "damaged: the file is cut short";
    case Failed::TreeRefused:
      return "damaged: the tree in the header is not sound (" + refusalText(failure) + ")";
    case Failed::NoCode:
      return "byte " + std::to_string(failure.symbol) + " has no code in the tree file";
    case Failed::LengthMismatch:
      return "damaged: it expands to another length than its header says";
    case Failed::CrcMismatch:
      return "damaged: the CRC-32 of what it expands to is not the one in its header";
    case Failed::Changed:
      return "the file changed while it was being packed";
    case Failed::Frame:
      return "damaged: frame " + std::to_string(failure.frame) + " is not sound (" + refusalText(failure) + ")";
    case Failed::TrailingBytes:
      return "damaged: " + std::to_string(failure.value) + (failure.value == 1 ? " byte follows" : " bytes follow") +
             " the end of the data";
    case Failed::OutOfMemory:
      return "out of memory";
    default:
      break;
  }
  return "unknown failure";
}

std::string faultText(const HzResult& result) {
  if (result.fault == HzFault::Frame && !result.detail.empty()) {
    return "damaged: frame " + std::to_string(result.value) + " is not sound (" + result.detail + ")";
  }
  return faultText(hzFailureOf(result));
}

}  // namespace huff
