// The frames of an .hz file (see hzstatview.h).
//
// The frames are walked (hz/input.h) on one reading of the file while the
// file is expanded on another, into a stream of our own that counts the
// bytes of each frame's text as they come, so that each frame's line is
// printed once its text is complete and memory does not grow with the number
// of frames.  The expansion is the one huffz makes, with its checks: a file
// that is shown whole is one that expands.
//
// A member of values is expanded into its text itself, which is made into
// what its frames code again, a block at a time, before it is counted.
//
// A frame's code bits are exact (its counts times its code lengths, which is
// what its stream holds); its bound is the order-0 entropy of its own text,
// which no code that gives each byte a fixed code of its own can beat, so
// what a frame costs above it is its stream, beyond those bits, and its header.
#include "programs/huffdump/hzstatview.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/ownedfile.h"
#include "huffman/bytecount.h"
#include "huffman/codelengths.h"
#include "hz/expand.h"
#include "hz/input.h"
#include "messages/hzwords.h"
#include "values/valuelayout.h"
#include "programs/common/fatal.h"
#include "programs/common/status.h"
#include "programs/common/threads.h"
#include "programs/huffdump/view_support.h"

namespace huff {

namespace {

// The trees of the lines: a frame's kind (HzFrameKind), or the tree in the
// header of a version-1 file.
constexpr const char* TREE_NAMES[] = {"builtin", "own", "previous", "fitted", "file"};

int treeOf(const HzHeader& header, const HzFrameRecord& frame) {
  switch (header.tree) {
    case HzTreeKind::Framed: return static_cast<int>(frame.kind);
    case HzTreeKind::Fitted: return 3;
    case HzTreeKind::File:
    case HzTreeKind::Named: return 4;
    case HzTreeKind::Builtin: break;
  }
  return 0;
}

std::FILE* openOrFail(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) fatalWithReason(std::string("text open fail ") + name, std::strerror(errno), STATUS_FAILED);
  return file;
}

[[noreturn]] void failWith(const char* name, const Failure& fault) {
  fatalWithReason(name, hzFaultWords(fault), STATUS_FAILED);
}

// The sums over the frames shown.
struct Totals {
  std::uint64_t frames = 0;
  std::uint64_t text = 0;
  std::uint64_t streams = 0;
  std::uint64_t headers = 0;
  std::uint64_t codeBits = 0;
  double boundBits = 0;
  std::uint64_t bySource[5] = {};
};

// The bytes a frame takes above its bound: its stream and header beyond the
// entropy of its text, in whole bytes.
std::uint64_t aboveBound(std::uint64_t streamBytes, std::uint64_t headerBytes, double boundBits) {
  const auto bound = static_cast<std::uint64_t>(std::ceil(boundBits / 8));
  return streamBytes + headerBytes - std::min(bound, streamBytes + headerBytes);
}

double perByte(double bits, std::uint64_t bytes) { return bytes == 0 ? 0.0 : bits / static_cast<double>(bytes); }

// The columns of the frames' lines: number, tree, text, stream, header, code
// bits a byte, entropy a byte, bytes above the bound.
constexpr char FRAME_LINE[] = "%5s  %-9s %12s %13s %7s %14s %8s %12s\n";

std::string number(std::uint64_t value) { return std::to_string(value); }

std::string decimals(double value, int places) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", places, value);
  return text;
}

std::string percent(std::uint64_t part, std::uint64_t whole) {
  return whole == 0 ? "-" : decimals(100.0 * static_cast<double>(part) / static_cast<double>(whole), 1) + "%";
}

void printFrame(const HzHeader& header, const HzFrameRecord& frame, const FrequencyTable& counts, Totals* totals) {
  const int tree = treeOf(header, frame);
  const std::uint64_t codeBits = codeLengthsBits(counts, frame.lengths);
  // No code beats the entropy; the bound is held to the exact bits, so that
  // rounding never puts it above them.
  const double boundBits =
      frame.textBytes == 0
          ? 0.0
          : std::min(entropyBitsPerByte(counts, frame.textBytes) * static_cast<double>(frame.textBytes),
                     static_cast<double>(codeBits));
  std::printf(FRAME_LINE, number(frame.number).c_str(), TREE_NAMES[tree], number(frame.textBytes).c_str(),
              number(frame.streamBytes).c_str(), number(frame.headerBytes).c_str(),
              decimals(perByte(static_cast<double>(codeBits), frame.textBytes), 3).c_str(),
              decimals(perByte(boundBits, frame.textBytes), 3).c_str(),
              number(aboveBound(frame.streamBytes, frame.headerBytes, boundBits)).c_str());
  ++totals->frames;
  totals->text += frame.textBytes;
  totals->streams += frame.streamBytes;
  totals->headers += frame.headerBytes;
  totals->codeBits += codeBits;
  totals->boundBits += boundBits;
  ++totals->bySource[tree];
}

// The stream the file expands into: it splits the bytes at the frames'
// borders, as the walk gives them, and prints each frame once its text is in.
struct FrameCounter {
  const HzHeader* header = nullptr;
  HzFrameWalk* walk = nullptr;
  Totals* totals = nullptr;
  HzFrameRecord frame{};
  bool inFrame = false;
  FrequencyTable counts{};
  std::uint64_t filled = 0;
  Failure walkFault{};
  // Values: the text not yet a whole block, and where it begins.
  const ValueLayout* values = nullptr;
  std::vector<std::uint8_t> pending;
  std::uint64_t pendingAt = 0;
  std::vector<std::uint8_t> coded;

  // The next frame of the walk; false (its fault kept) when the walk fails.
  bool begin() {
    if (Failure next = walk->next(&frame); next.failed()) {
      walkFault = next;
      return false;
    }
    inFrame = true;
    counts = {};
    filled = 0;
    return true;
  }

  void endIfFull() {
    if (inFrame && filled == frame.textBytes) {
      printFrame(*header, frame, counts, totals);
      inFrame = false;
    }
  }
};

// The text as the frames code it, counted frame by frame; false when the
// walk fails or has no frame for it.
bool countCoded(FrameCounter* counter, std::span<const std::uint8_t> bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    // Expansion gives no more than the header's length, which the frames add up to.
    if (!counter->inFrame && (counter->walk->done() || !counter->begin())) return false;
    const std::size_t take = static_cast<std::size_t>(
        std::min<std::uint64_t>(bytes.size() - done, counter->frame.textBytes - counter->filled));
    byteCountAdd(&counter->counts, bytes.subspan(done, take));
    counter->filled += take;
    done += take;
    counter->endIfFull();
  }
  return true;
}

ssize_t countWrite(void* cookie, const char* data, std::size_t size) {
  auto* counter = static_cast<FrameCounter*>(cookie);
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(data), size);
  bool counted = true;
  if (counter->values == nullptr) {
    counted = countCoded(counter, bytes);
  } else {
    counter->pending.insert(counter->pending.end(), bytes.begin(), bytes.end());
    std::size_t taken = 0;
    while (counted && counter->pendingAt < counter->values->length) {
      const ValueBlock block = valuesBlockAt(*counter->values, counter->pendingAt);
      if (counter->pending.size() - taken < block.bytes) break;
      counter->coded.resize(block.bytes);
      valuesToPlanes(block.transform, std::span(counter->pending).subspan(taken, block.bytes), counter->coded);
      counted = countCoded(counter, counter->coded);
      taken += block.bytes;
      counter->pendingAt += block.bytes;
    }
    counter->pending.erase(counter->pending.begin(), counter->pending.begin() + static_cast<std::ptrdiff_t>(taken));
  }
  if (!counted) {
    errno = EIO;
    return 0;  // stdio takes a negative count for bytes written
  }
  return static_cast<ssize_t>(size);
}

// The segments of a member of values, as many as a line holds.
void printValues(const HzHeader& header) {
  if (header.values.empty()) return;
  constexpr std::size_t SHOWN = 6;
  std::string line;
  for (std::size_t k = 0; k < header.values.size() && k < SHOWN; ++k) {
    const ValueTransform& transform = header.values[k].transform;
    const std::string name = valueTransformNone(transform) ? "u8" : valueTransformName(transform);
    line += (k == 0 ? "" : ", ") + name + " " + number(header.values[k].length);
  }
  if (header.values.size() > SHOWN) line += ", ... (" + number(header.values.size()) + " segments)";
  std::printf("values       %s\n", line.c_str());
}

void printSummary(const Totals& totals, std::uint64_t fileBytes, std::uint64_t fileHeader) {
  std::printf(FRAME_LINE, "total", "", number(totals.text).c_str(), number(totals.streams).c_str(),
              number(totals.headers).c_str(), decimals(perByte(static_cast<double>(totals.codeBits), totals.text), 3).c_str(),
              decimals(perByte(totals.boundBits, totals.text), 3).c_str(),
              number(aboveBound(totals.streams, totals.headers, totals.boundBits)).c_str());
  std::string kinds;
  for (int source = 0; source < 5; ++source) {
    if (totals.bySource[source] == 0) continue;
    kinds += (kinds.empty() ? ": " : ", ") + number(totals.bySource[source]) + " " + TREE_NAMES[source];
  }
  std::printf("frames       %" PRIu64 "%s\n", totals.frames, kinds.c_str());
  const auto bound = static_cast<std::uint64_t>(std::ceil(totals.boundBits / 8));
  std::printf("bound        %" PRIu64 " bytes at each frame's order-0 entropy; the file is %" PRIu64
              " bytes above it, %" PRIu64 " of them headers\n",
              bound, fileBytes - std::min(bound, fileBytes), fileHeader + totals.headers);
}

}  // namespace

bool isHzFile(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return false;
  const OwnedFile closer(file);
  struct stat status {};
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  std::uint8_t magic[HZ_MAGIC.size()] = {};
  return std::fread(magic, 1, sizeof magic, file) == sizeof magic && std::equal(HZ_MAGIC.begin(), HZ_MAGIC.end(), magic);
}

int hzStatView(const char* name) {
  const OwnedFile packed(openOrFail(name));
  const OwnedFile walked(openOrFail(name));
  HzHeader header;
  if (Failure read = hzReadHeader(packed.get(), &header); read.failed()) failWith(name, read);
  if (Failure read = hzReadHeader(walked.get(), &header); read.failed()) failWith(name, read);
  struct stat status {};
  const std::uint64_t fileBytes = fstat(fileno(packed.get()), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  const std::uint64_t fileHeader = hzHeaderBytes(header);

  std::printf("file         %s\n", name);
  const bool framed = header.tree == HzTreeKind::Framed;
  std::printf("version      %d (%s)\n", framed ? header.version : HZ_VERSION,
              !framed ? "one stream" : header.version == HZ_VERSION_STREAMS ? "frames of interleaved streams" : "frames");
  std::printf("original     %" PRIu64 " bytes, CRC-32 %08" PRIx32 "\n", header.length, header.crc);
  std::printf("packed       %" PRIu64 " bytes (%s), the file header %" PRIu64 " of them\n", fileBytes,
              percent(fileBytes, header.length).c_str(), fileHeader);
  printValues(header);
  std::printf(FRAME_LINE, "frame", "tree", "text bytes", "stream bytes", "header", "bits per byte", "entropy",
              "above bound");

  Totals totals;
  HzFrameWalk walk(walked.get(), header);
  FrameCounter counter;
  counter.header = &header;
  counter.walk = &walk;
  counter.totals = &totals;
  const ValueLayout values = valuesLayoutOf(header.values);
  if (!header.values.empty()) counter.values = &values;
  cookie_io_functions_t functions{};
  functions.write = countWrite;
  std::FILE* text = fopencookie(&counter, "wb", functions);
  if (text == nullptr) fatalWithReason("out of memory", std::strerror(ENOMEM), STATUS_FAILED);
  HzExpandOptions expandOptions;
  expandOptions.threads = threadsAsked();
  const Failure expanded = hzExpand(packed.get(), header, text, expandOptions);
  const bool flushed = std::fclose(text) == 0;
  if (counter.walkFault.failed()) failWith(name, counter.walkFault);
  if (expanded.failed()) failWith(name, expanded);
  if (!flushed) failWith(name, Failure{Failed::Write, errno});
  // Frames of no text (the empty text of a version-1 file) get no bytes.
  counter.endIfFull();
  while (!walk.done()) {
    if (!counter.begin()) failWith(name, counter.walkFault);
    counter.endIfFull();
  }
  printSummary(totals, fileBytes, fileHeader);
  return 0;
}

}  // namespace huff
