// Messages and statuses (see report.h).
#include "programs/huffz/report.h"

#include <cstdio>
#include <cstring>

namespace huff {

// The length of the printable character at text[at]: a byte of ASCII
// other than a control, or a whole sequence of UTF-8 that is not a C1
// control; 0 for a byte that must be escaped.
static std::size_t printableLength(const std::string& text, std::size_t at) {
  // Past the end the byte reads as 0, which no continuation range accepts, so a sequence cut off
  // by the end of the name is escaped.
  const auto byte = [&](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
  const unsigned lead = byte(at);
  if (lead < 0x20 || lead == 0x7f) return 0;
  if (lead < 0x80) return 1;
  const auto continues = [&](std::size_t k, unsigned low = 0x80, unsigned high = 0xbf) {
    return byte(k) >= low && byte(k) <= high;
  };
  // The leads 0xc0 and 0xc1 could only begin overlong forms. After 0xc2, the bytes 0x80 to 0x9f
  // would spell the C1 controls U+0080 to U+009F, so the second byte must be at least 0xa0.
  if (lead >= 0xc2 && lead <= 0xdf) return continues(at + 1, lead == 0xc2 ? 0xa0 : 0x80) ? 2 : 0;
  if (lead >= 0xe0 && lead <= 0xef) {
    // Below 0xa0 after 0xe0 is an overlong form; above 0x9f after 0xed is a surrogate.
    const unsigned low = lead == 0xe0 ? 0xa0 : 0x80;
    const unsigned high = lead == 0xed ? 0x9f : 0xbf;
    return continues(at + 1, low, high) && continues(at + 2) ? 3 : 0;
  }
  if (lead >= 0xf0 && lead <= 0xf4) {
    // Below 0x90 after 0xf0 is overlong; above 0x8f after 0xf4 lies past U+10FFFF.
    const unsigned low = lead == 0xf0 ? 0x90 : 0x80;
    const unsigned high = lead == 0xf4 ? 0x8f : 0xbf;
    return continues(at + 1, low, high) && continues(at + 2) && continues(at + 3) ? 4 : 0;
  }
  return 0;
}

// The form of `ls --quoting-style=shell-escape`: the name in single quotes,
// each ' as '\'', and each run of bytes to escape as $'...' between them.
static std::string shellEscaped(const std::string& name) {
  std::string shown = "'";
  bool escaping = false;
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = printableLength(name, at);
    if (length == 0) {
      // Closes the plain quote and opens $'...'; later bytes of the same run join it.
      if (!escaping) shown += "'$'";
      escaping = true;
      const auto byte = static_cast<unsigned char>(name[at++]);
      static constexpr char LETTERS[] = "abtnvfr";
      // Bytes 7 to 13 have letter escapes, in the order of LETTERS: newline is 10, so index 3,
      // 'n'.
      if (byte >= 7 && byte <= 13) {
        shown += '\\';
        shown += LETTERS[byte - 7];
      } else {
        char octal[8];
        std::snprintf(octal, sizeof octal, "\\%03o", byte);
        shown += octal;
      }
      continue;
    }
    // Ends the $'...' and reopens a plain quote before the printable character.
    if (escaping) shown += "''";
    escaping = false;
    if (name[at] == '\'') {
      shown += "'\\''";
    } else {
      shown.append(name, at, length);
    }
    at += length;
  }
  shown += '\'';
  return shown;
}

std::string shownName(const std::string& name) {
  if (name == "-") return "(stdin)";
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = printableLength(name, at);
    // The quoted form holds only printable characters, so a second call returns it unchanged.
    if (length == 0) return shellEscaped(name);
    at += length;
  }
  return name;
}

static void say(const std::string& name, const std::string& message) {
  // Output already buffered for stdout comes out before the message when both go to one terminal.
  std::fflush(stdout);
  const std::string shown = name == "-" ? name : shownName(name);
  // An empty name drops its colon too: "huffz: message".
  std::fprintf(stderr, "huffz: %s%s%s\n", shown.c_str(), shown.empty() ? "" : ": ", message.c_str());
}

void reportError(HuffzRun* run, const std::string& name, const std::string& message) {
  say(name, message);
  // An error replaces an earlier warning's status.
  run->status = HUFFZ_ERROR;
}

void reportWarning(HuffzRun* run, const std::string& name, const std::string& message) {
  if (!run->options->quiet) say(name, "warning: " + message);
  // Only a status of 0 is raised: the numbers do not rank severity, and a 2 written over a 1 would
  // hide an error.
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

std::string savedPercent(std::uint64_t packed, std::uint64_t original) {
  if (original == 0) return "-";
  double saved = 100.0 - 100.0 * static_cast<double>(packed) / static_cast<double>(original);
  // A packed size of 10001 for 10000 gives -0.01, shown as "0.0%".
  if (saved < 0 && saved > -0.05) saved = 0;  // not "-0.0%"
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", saved);
  return text;
}

std::string sizesLine(std::uint64_t original, std::uint64_t packed) {
  // savedPercent takes the packed size first, the reverse of this function's order.
  return std::to_string(original) + " -> " + std::to_string(packed) + " (" + savedPercent(packed, original) + " saved)";
}

}  // namespace huff
