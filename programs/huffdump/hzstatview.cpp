// The frames of an .hz file (see hzstatview.h).
//
// The frames are walked (hz/input.h) on one reading of the file while the
// file is expanded on another, into a stream of our own that counts the
// bytes of each frame's text as they come, so that each frame's line is
// printed once its text is complete and memory does not grow with the number
// of frames.  The expansion is the one huffz makes, with its checks: a file
// that is shown whole is one that expands.
//
// A file of several members (files packed apart and joined, or a pipe
// packed a member a window) shows each as a file is shown, one after the
// other; a seek table that fits the file is said with its units.  Whether there are several is known
// before anything is printed, from a walk of the members' headers; a member's
// packed size is known only once its frames are walked, since a version-1
// stream has no size of its own but the one its code bits give.
//
// A member of values is expanded into its text itself, which is made into
// what its frames code again, a block at a time, before it is counted.
//
// A frame's code bits are exact (its counts times its code lengths, which is
// what its stream holds); its bound is the order-0 entropy of its own text,
// which no code that gives each byte a fixed code of its own can beat, so
// what a frame costs above it is its stream, beyond those bits, and its header.
//
// A frame of a context model (version 4) codes each byte with a tree chosen
// by the byte before: its code bits are its streams' counts, and its bound
// the order-1 entropy of its text as it codes it (each of its streams from
// context 0), which no code chosen by the byte before can beat.  Its line
// says how many trees its model has; a frame that brings a model of its own
// is followed by the model's map, each tree with the contexts that choose it.
#include "programs/huffdump/hzstatview.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/ownedfile.h"
#include "files/packedstream.h"
#include "huffman/bytecount.h"
#include "context/contextmodel.h"
#include "huffman/codelengths.h"
#include "hz/expand.h"
#include "messages/hzwords.h"
#include "values/valuelayout.h"
#include "hz/header.h"
#include "hz/input.h"
#include "hz/seektable.h"
#include "messages/hzwords.h"
#include "programs/common/fatal.h"
#include "programs/common/status.h"
#include "programs/common/threads.h"
#include "programs/huffdump/view_support.h"

namespace huff {

namespace {

// The trees of the lines: a frame's kind (HzFrameKind), or the tree in the
// header of a version-1 member.
constexpr const char* TREE_NAMES[] = {"builtin", "own", "previous", "fitted", "file", "stored"};
constexpr int TREE_KINDS = 6;

int treeOf(const HzHeader& header, const HzFrameRecord& frame) {
  switch (header.tree) {
    case HzTreeKind::Framed: return frame.kind == HzFrameKind::Stored ? 5 : static_cast<int>(frame.kind);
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
  std::uint64_t bySource[TREE_KINDS] = {};
};

// The sums over a file's members.
struct FileTotals {
  std::uint64_t members = 0;
  std::uint64_t text = 0;
  std::uint64_t packed = 0;
};

// The bytes a frame takes above its bound: its stream and header beyond the
// entropy of its text, in whole bytes.
std::uint64_t aboveBound(std::uint64_t streamBytes, std::uint64_t headerBytes, double boundBits) {
  const auto bound = static_cast<std::uint64_t>(std::ceil(boundBits / 8));
  return streamBytes + headerBytes - std::min(bound, streamBytes + headerBytes);
}

double perByte(double bits, std::uint64_t bytes) { return bytes == 0 ? 0.0 : bits / static_cast<double>(bytes); }

// The columns of the frames' lines: number, tree, text, stream, header, code
// bits a byte, entropy a byte, bytes above the bound; and of version 4's, the
// model's trees after the kind.
constexpr char FRAME_LINE[] = "%5s  %-9s %12s %13s %7s %14s %8s %12s\n";
constexpr char CONTEXT_FRAME_LINE[] = "%5s  %-9s %5s %12s %13s %7s %14s %8s %12s\n";

bool isContextual(const HzHeader& header) {
  return header.tree == HzTreeKind::Framed && header.version == HZ_VERSION_CONTEXT;
}

// The order-1 entropy of pairs (context * 256 + byte), in bits.
double pairEntropyBits(const std::vector<std::uint32_t>& pairs) {
  double bits = 0;
  for (std::size_t context = 0; context < 256; ++context) {
    FrequencyTable row{};
    std::uint64_t total = 0;
    for (std::size_t byte = 0; byte < 256; ++byte) {
      row[byte] = pairs[context * 256 + byte];
      total += row[byte];
    }
    if (total > 0) bits += entropyBitsPerByte(row, total) * static_cast<double>(total);
  }
  return bits;
}

// A context as the map shows it, after a space: the character, or its value.
void appendContext(std::string* line, int context) {
  char name[8];
  if (context > 0x20 && context < 0x7F && context != '\\') {
    std::snprintf(name, sizeof name, " %c", context);
  } else {
    std::snprintf(name, sizeof name, " \\x%02X", static_cast<unsigned>(context));
  }
  line->append(name);
}

// The model of a frame that brings its own: each tree with the contexts that
// choose it, after the byte before (0 and those of the alphabet, which are
// all that occur), or above, the same value's byte in the plane above (any
// byte, so that runs of three or more are shown as their first and last).
void printModel(const ContextModel& model) {
  std::array<bool, 256> alphabet{};
  for (const ContextLengths& tree : model.trees) {
    for (int byte = 0; byte < 256; ++byte) alphabet[byte] = alphabet[byte] || tree[byte] > 0;
  }
  const bool above = model.source == ContextSource::Beside;
  for (std::size_t tree = 0; tree < model.trees.size(); ++tree) {
    std::string contexts;
    for (int context = 0; context < 256; ++context) {
      if (model.map[context] != tree || (!above && !alphabet[context] && context != CONTEXT_FIRST)) continue;
      int last = context;
      while (above && last < 255 && model.map[last + 1] == tree) ++last;
      appendContext(&contexts, context);
      if (last - context >= 2) {
        contexts.append(" -");
        appendContext(&contexts, last);
        context = last;
      }
    }
    int codes = 0;
    for (const std::uint8_t length : model.trees[tree]) codes += length > 0 ? 1 : 0;
    std::printf("       tree %2zu, %3d codes, %s:%s\n", tree, codes, above ? "above" : "after", contexts.c_str());
  }
}

std::string number(std::uint64_t value) { return std::to_string(value); }

std::string decimals(double value, int places) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", places, value);
  return text;
}

std::string percent(std::uint64_t part, std::uint64_t whole) {
  return whole == 0 ? "-" : decimals(100.0 * static_cast<double>(part) / static_cast<double>(whole), 1) + "%";
}

void printFrame(const HzHeader& header, const HzFrameRecord& frame, const FrequencyTable& counts,
                const std::vector<std::uint32_t>& pairs, Totals* totals) {
  const int tree = treeOf(header, frame);
  const bool contextual = isContextual(header);
  std::uint64_t codeBits = 0;
  if (!contextual) {
    codeBits = codeLengthsBits(counts, frame.lengths);
  } else if (frame.kind == HzFrameKind::Stored) {
    codeBits = 8 * frame.textBytes;
  } else {
    for (const std::uint64_t bits : frame.contextBits) codeBits += bits;
  }
  // No code beats the entropy; the bound is held to the exact bits, so that
  // rounding never puts it above them.
  const double entropy = frame.textBytes == 0 ? 0.0
                         : contextual        ? pairEntropyBits(pairs)
                                             : entropyBitsPerByte(counts, frame.textBytes) *
                                            static_cast<double>(frame.textBytes);
  const double boundBits = std::min(entropy, static_cast<double>(codeBits));
  const std::string bitsPerByte = decimals(perByte(static_cast<double>(codeBits), frame.textBytes), 3);
  const std::string boundPerByte = decimals(perByte(boundBits, frame.textBytes), 3);
  const std::string above = number(aboveBound(frame.streamBytes, frame.headerBytes, boundBits));
  if (contextual) {
    const std::string trees = frame.model ? number(frame.model->trees.size()) : "-";
    std::printf(CONTEXT_FRAME_LINE, number(frame.number).c_str(), TREE_NAMES[tree], trees.c_str(),
                number(frame.textBytes).c_str(), number(frame.streamBytes).c_str(), number(frame.headerBytes).c_str(),
                bitsPerByte.c_str(), boundPerByte.c_str(), above.c_str());
    if (frame.kind == HzFrameKind::Own) printModel(*frame.model);
  } else {
    std::printf(FRAME_LINE, number(frame.number).c_str(), TREE_NAMES[tree], number(frame.textBytes).c_str(),
                number(frame.streamBytes).c_str(), number(frame.headerBytes).c_str(), bitsPerByte.c_str(),
                boundPerByte.c_str(), above.c_str());
  }
  ++totals->frames;
  totals->text += frame.textBytes;
  totals->streams += frame.streamBytes;
  totals->headers += frame.headerBytes;
  totals->codeBits += codeBits;
  totals->boundBits += boundBits;
  ++totals->bySource[tree];
}

// The sums over a member's frames: the total line and the count of each kind.
void printTotals(const HzHeader& header, const Totals& totals) {
  const std::string bitsPerByte = decimals(perByte(static_cast<double>(totals.codeBits), totals.text), 3);
  const std::string boundPerByte = decimals(perByte(totals.boundBits, totals.text), 3);
  const std::string above = number(aboveBound(totals.streams, totals.headers, totals.boundBits));
  if (isContextual(header)) {
    std::printf(CONTEXT_FRAME_LINE, "total", "", "", number(totals.text).c_str(), number(totals.streams).c_str(),
                number(totals.headers).c_str(), bitsPerByte.c_str(), boundPerByte.c_str(), above.c_str());
  } else {
    std::printf(FRAME_LINE, "total", "", number(totals.text).c_str(), number(totals.streams).c_str(),
                number(totals.headers).c_str(), bitsPerByte.c_str(), boundPerByte.c_str(), above.c_str());
  }
  std::string kinds;
  for (int source = 0; source < TREE_KINDS; ++source) {
    if (totals.bySource[source] == 0) continue;
    kinds += (kinds.empty() ? ": " : ", ") + number(totals.bySource[source]) + " " + TREE_NAMES[source];
  }
  std::printf("frames       %" PRIu64 "%s\n", totals.frames, kinds.c_str());
}

// The bound of a file, or of a member (whole), against its packed bytes.
void printBound(const HzHeader& header, const Totals& totals, const char* whole, std::uint64_t packedBytes,
                std::uint64_t headerBytes) {
  const auto bound = static_cast<std::uint64_t>(std::ceil(totals.boundBits / 8));
  std::printf("bound        %" PRIu64 " bytes at each frame's order-%d entropy; the %s is %" PRIu64
              " bytes above it, %" PRIu64 " of them headers\n",
              bound, isContextual(header) ? 1 : 0, whole, packedBytes - std::min(bound, packedBytes),
              headerBytes + hzTrailerBytes(header) + totals.headers);
}

void printVersion(const HzHeader& header) {
  const bool framed = header.tree == HzTreeKind::Framed;
  std::printf("version      %d (%s)\n", framed ? header.version : HZ_VERSION,
              !framed                                ? "one stream"
              : header.version == HZ_VERSION_CONTEXT ? "frames of context models"
              : header.version == HZ_VERSION_STREAMS ? "frames of interleaved streams"
                                                     : "frames");
  // Version 4's CRC-32 follows its frames, and is shown once they are walked.
  if (isContextual(header)) {
    std::printf("original     %" PRIu64 " bytes\n", header.length);
  } else {
    std::printf("original     %" PRIu64 " bytes, CRC-32 %08" PRIx32 "\n", header.length, header.crc);
  }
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

// Version 4's CRC-32, read after its frames.
void printTrailer(const HzHeader& header) {
  if (isContextual(header)) std::printf("CRC-32       %08" PRIx32 ", after the frames\n", header.crc);
}

void printFrameHead(const HzHeader& header) {
  if (isContextual(header)) {
    std::printf(CONTEXT_FRAME_LINE, "frame", "kind", "trees", "text bytes", "stream bytes", "header", "bits per byte",
                "order-1", "above bound");
  } else {
    std::printf(FRAME_LINE, "frame", "tree", "text bytes", "stream bytes", "header", "bits per byte", "entropy",
                "above bound");
  }
}

// A member of a file of several: its header's lines, then its frames; its
// packed size comes after them, once they are walked.
void printMemberHead(std::uint64_t member, const HzHeader& header) {
  std::printf("member       %" PRIu64 "\n", member);
  printVersion(header);
  printValues(header);
  printFrameHead(header);
}

void printMemberSummary(const Totals& totals, const HzHeader& header, std::uint64_t packedBytes) {
  printTotals(header, totals);
  printTrailer(header);
  const std::uint64_t headerBytes = hzHeaderBytes(header);
  std::printf("packed       %" PRIu64 " bytes (%s), the member header %" PRIu64 " of them\n", packedBytes,
              percent(packedBytes, header.length).c_str(), headerBytes);
  printBound(header, totals, "member", packedBytes, headerBytes);
}

// The stream the file expands into: it splits the bytes at the frames'
// borders, as the walk gives them, and prints each frame once its text is in,
// and each member's summary once its last frame is.  The walk goes on from
// one member to the next on its own reading of the file.
struct FrameCounter {
  HzInput* input;
  HzHeader header;  // of the member being walked
  bool severalMembers = false;
  std::unique_ptr<HzFrameWalk> walk;
  std::uint64_t member = 1;
  bool memberSummed = false;
  Totals totals{};
  FileTotals file{};
  HzFrameRecord frame{};
  bool inFrame = false;
  FrequencyTable counts{};
  std::vector<std::uint32_t> pairs = std::vector<std::uint32_t>(256 * 256, 0);  // version 4's, as frames code them
  std::uint8_t context = CONTEXT_FIRST;
  unsigned nextPart = 0;  // of the frame's streams, whose context begins at 0
  std::uint64_t filled = 0;
  Failure walkFault{};
  // Of the member walked: the bytes of its text taken in, and of values,
  // its layout and its text not yet a whole block (from pendingAt).
  std::uint64_t memberTaken = 0;
  std::unique_ptr<ValueLayout> values{};
  std::vector<std::uint8_t> pending{};
  std::uint64_t pendingAt = 0;
  std::vector<std::uint8_t> coded{};

  // The bytes of the frame being filled, counted, and for version 4 as pairs
  // each stream's from context 0.
  void count(std::span<const std::uint8_t> bytes) {
    byteCountAdd(&counts, bytes);
    if (isContextual(header)) {
      for (std::size_t k = 0; k < bytes.size(); ++k) {
        for (; nextPart < CONTEXT_STREAMS && filled + k == contextPartStart(frame.textBytes, nextPart); ++nextPart) {
          context = CONTEXT_FIRST;
        }
        ++pairs[std::size_t{context} << 8 | bytes[k]];
        context = bytes[k];
      }
    }
    filled += bytes.size();
  }

  void beginMember() {
    walk = std::make_unique<HzFrameWalk>(input, header);
    totals = {};
    memberSummed = false;
    memberTaken = 0;
    values = header.values.empty() ? nullptr : std::make_unique<ValueLayout>(valuesLayoutOf(header.values));
    pending.clear();
    pendingAt = 0;
    if (severalMembers) printMemberHead(member, header);
  }

  // The frame being filled is complete: its line, and for a stream of its
  // own (version 1), the stream passed over in the walk, its size being that
  // of its code bits, which a member that expands holds exactly.
  bool endFrame() {
    inFrame = false;
    if (header.tree != HzTreeKind::Framed) {
      frame.streamBytes = packedStreamBytes(codeLengthsBits(counts, frame.lengths));
      if (Failure skipped = input->skip(frame.streamBytes); skipped.failed()) {
        walkFault = skipped;
        return false;
      }
    }
    printFrame(header, frame, counts, pairs, &totals);
    return true;
  }

  // The member's frames are walked: what follows them (version 4's CRC-32).
  bool endMember() {
    if (memberSummed) return true;
    memberSummed = true;
    if (Failure trailer = hzReadTrailer(input, &header); trailer.failed()) {
      walkFault = trailer;
      return false;
    }
    const std::uint64_t packedBytes =
        hzHeaderBytes(header) + totals.streams + totals.headers + hzTrailerBytes(header);
    if (severalMembers) printMemberSummary(totals, header, packedBytes);
    file.members += 1;
    file.text += header.length;
    file.packed += packedBytes;
    return true;
  }

  // Goes on to the next frame with text, across members; false at the end of
  // the file, or with the walk's fault kept.  Frames of no text (the empty
  // text of a version-1 member) are complete at once.
  bool advance() {
    for (;;) {
      if (!walk->done()) {
        if (Failure next = walk->next(&frame); next.failed()) {
          walkFault = next;
          return false;
        }
        counts = {};
        if (isContextual(header)) std::fill(pairs.begin(), pairs.end(), 0);
        nextPart = 0;
        filled = 0;
        inFrame = true;
        if (frame.textBytes != 0) return true;
        if (!endFrame()) return false;
        continue;
      }
      if (!endMember() || !severalMembers) return false;
      bool another = false;
      if (Failure atEnd = hzAtEnd(input, &another); atEnd.failed() || !another) {
        walkFault = atEnd;
        return false;
      }
      bool none = false;
      if (Failure read = hzReadHeader(input, &header, true, &none); read.failed() || none) {
        walkFault = read;
        return false;
      }
      ++member;
      beginMember();
    }
  }

  bool endIfFull() { return !inFrame || filled != frame.textBytes || endFrame(); }
};

// Text as its frames code it, counted frame by frame; false when the walk
// fails or has no frame for it.
bool countCoded(FrameCounter* counter, std::span<const std::uint8_t> bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    // Expansion gives no more than the headers' lengths, which the frames add up to.
    if (!counter->inFrame && !counter->advance()) return false;
    const std::size_t take = static_cast<std::size_t>(
        std::min<std::uint64_t>(bytes.size() - done, counter->frame.textBytes - counter->filled));
    counter->count(bytes.subspan(done, take));
    done += take;
    if (!counter->endIfFull()) return false;
  }
  return true;
}

// Text of a member of values: each whole block made into what its frames
// code, then counted.
bool countValues(FrameCounter* counter, std::span<const std::uint8_t> bytes) {
  counter->pending.insert(counter->pending.end(), bytes.begin(), bytes.end());
  std::size_t taken = 0;
  bool counted = true;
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
  return counted;
}

ssize_t countWrite(void* cookie, const char* data, std::size_t size) {
  auto* counter = static_cast<FrameCounter*>(cookie);
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(data), size);
  for (std::size_t done = 0; done < size;) {
    // Each member's text is counted as its own frames code it.
    if (counter->memberTaken == counter->header.length) {
      if (counter->inFrame || !counter->advance()) {
        errno = EIO;
        return 0;  // stdio takes a negative count for bytes written
      }
      continue;
    }
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(size - done, counter->header.length - counter->memberTaken));
    const std::span<const std::uint8_t> part = bytes.subspan(done, take);
    const bool counted = counter->values ? countValues(counter, part) : countCoded(counter, part);
    counter->memberTaken += take;
    done += take;
    if (!counted) {
      errno = EIO;
      return 0;
    }
  }
  return static_cast<ssize_t>(size);
}
// Whether the file holds more than one member, from a walk of its members'
// headers on a reading of its own: one whose walk fails past the first
// member has a second, damaged one (which the expansion then reports), unless
// what follows the first is no member at all.
bool holdsSeveralMembers(const char* name) {
  const OwnedFile listed(openOrFail(name));
  HzHeader header;
  HzInput input(listed.get());
  if (hzReadHeader(&input, &header).failed()) return false;
  std::uint64_t members = 0;
  const Failure walked = hzWalkMembers(&input, header, [&members](const HzMember&) { ++members; });
  return members >= 2 || (walked.failed() && members == 1 && walked.code != Failed::TrailingBytes);
}

}  // namespace

bool isHzFile(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return false;
  const OwnedFile closer(file);
  struct stat status {};
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  std::uint8_t magic[HZ_MAGIC.size()] = {};
  return std::fread(magic, 1, sizeof magic, file) == sizeof magic &&
         std::equal(HZ_MAGIC.begin(), HZ_MAGIC.end(), magic);
}

int hzStatView(const char* name) {
  const bool severalMembers = holdsSeveralMembers(name);
  const OwnedFile packed(openOrFail(name));
  const OwnedFile walked(openOrFail(name));
  HzHeader header;
  if (Failure read = hzReadHeader(packed.get(), &header); read.failed()) failWith(name, read);
  HzInput walkedInput(walked.get());
  if (Failure read = hzReadHeader(&walkedInput, &header); read.failed()) failWith(name, read);
  struct stat status {};
  const std::uint64_t fileBytes =
      fstat(fileno(packed.get()), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  const std::uint64_t fileHeader = hzHeaderBytes(header);

  std::printf("file         %s\n", name);
  if (!severalMembers) {
    printVersion(header);
    std::printf("packed       %" PRIu64 " bytes (%s), the file header %" PRIu64 " of them\n", fileBytes,
                percent(fileBytes, header.length).c_str(), fileHeader);
    printValues(header);
    printFrameHead(header);
  }

  FrameCounter counter{&walkedInput, header, severalMembers, nullptr};
  counter.beginMember();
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
  // What follows the last byte of text gets no bytes: frames of no text (the
  // empty text of a version-1 member) and the members made only of them.
  if (!counter.endIfFull()) failWith(name, counter.walkFault);
  if (counter.inFrame || counter.advance()) failWith(name, Failure{Failed::LengthMismatch});
  if (counter.walkFault.failed()) failWith(name, counter.walkFault);

  if (severalMembers) {
    std::printf("members      %" PRIu64 ": %" PRIu64 " bytes of text in %" PRIu64 " packed bytes (%s)\n",
                counter.file.members, counter.file.text, counter.file.packed,
                percent(counter.file.packed, counter.file.text).c_str());
  } else {
    printTotals(counter.header, counter.totals);
    printTrailer(counter.header);
  }
  // The seek table that fits the file, where it has one.
  std::vector<HzSeekUnit> units;
  if (Failure read = hzReadSeekTable(TextSource::ofFile(fileno(packed.get())), fileBytes, &units); read.failed()) {
    failWith(name, read);
  }
  if (!units.empty()) {
    std::printf("seek table   %zu units, %" PRIu64 " bytes\n", units.size(), hzSeekTableBytes(units.size()));
  }
  if (!severalMembers) printBound(counter.header, counter.totals, "file", fileBytes, fileHeader);
  return 0;
}

}  // namespace huff
