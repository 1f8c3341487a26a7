// The block chooser (see plan.h).
#include "hz/plan.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <limits>
#include <mutex>

#include "files/packedstream.h"
#include "common/endian.h"
#include "common/textsource.h"
#include "huffman/bytecount.h"
#include "hz/crc32.h"
#include "hz/lengths.h"

namespace huff {

namespace {

// A frame header without lengths, with the trailer and the half-filled last
// byte of its stream: what one more frame costs beyond its codes.
constexpr std::uint64_t FRAME_COST_BITS = 8 * 8;
constexpr std::uint64_t NO_COST = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t STRETCH_PIECES = 256;
// Windows of a file counted in one round of the crew, with several threads:
// with 16 stretches a window, one window a round leaves most threads waiting
// for the last stretch or two.
constexpr std::size_t WINDOWS_A_ROUND = 3;
// What a thread reads of a file at a time: whole pieces of any size.
constexpr std::size_t READ_BYTES = 32 * HZ_PIECE_BYTES;
// A run of fewer pieces than this has fewer than 2^16 bytes, so its counts
// fit 16 bits as a piece's do.
constexpr std::uint32_t NARROW_PIECES = 8;
// Runs of two pieces or more at once, and of NARROW_PIECES or more: at most
// one for every two pieces, and for every NARROW_PIECES.
constexpr std::size_t MOST_NARROW = HZ_WINDOW_PIECES / 2;
constexpr std::size_t MOST_WIDE = HZ_WINDOW_PIECES / NARROW_PIECES;
// Runs priced side by side for each thread before the choices in order.
constexpr std::size_t PRICED_PER_THREAD = 64;

static_assert(HZ_PIECE_BYTES * (NARROW_PIECES - 1) <= std::numeric_limits<std::uint16_t>::max(),
              "the counts of a piece, and of a run of fewer than NARROW_PIECES, fit 16 bits");
static_assert(HZ_WINDOW_PIECES * HZ_PIECE_BYTES <= std::numeric_limits<std::uint32_t>::max(),
              "a run's counts fit 32 bits");
static_assert(HZ_WINDOW_PIECES % STRETCH_PIECES == 0, "a window is whole stretches");
static_assert(READ_BYTES % HZ_PIECE_BYTES == 0, "a read is whole pieces");

using PieceCounts = std::array<std::uint16_t, 256>;
using RunCounts = std::array<std::uint32_t, 256>;

// The counts of the first and the last third of each whole piece of a
// window: where the streams of a frame of whole pieces part (hz/frame.h), a
// piece is split at a third or two thirds of its bytes, so these and its
// counts give the counts of each side.  They are kept for the bytes the
// piece holds alone, two counts a byte in the order of the bytes (a piece of
// text holds a third of the byte values or so), each stretch's pieces in
// room of their own that is touched only as far as it is used.
inline constexpr std::size_t THIRDS_A_PIECE = 2 * 256;
struct PieceThirds {
  std::uint16_t* counts;  // THIRDS_A_PIECE for every piece of the window
  std::uint32_t* at;      // where each piece's begin in counts
};

// Where a whole piece of pieceSize bytes is split: after its first third,
// and before its last.
constexpr std::size_t firstThirdEnd(std::size_t pieceSize) { return pieceSize / 3; }
constexpr std::size_t lastThirdStart(std::size_t pieceSize) { return 2 * pieceSize / 3; }

// Counts bytes into lanes of 16 bits (a piece has fewer bytes than that),
// four of them, so that bytes that repeat (as in a run of zeros) do not wait
// on each other's increments; their sum is taken where it is asked for.
class PieceCounter {
 public:
  void add(std::span<const std::uint8_t> bytes) {
    std::size_t at = 0;
    for (; bytes.size() - at >= 8; at += 8) {
      const std::uint64_t word = loadLittleEndian<std::uint64_t>(bytes.data() + at);
      for (unsigned i = 0; i < 8; ++i) ++lanes_[i % LANES][(word >> (8 * i)) & 0xFF];
    }
    for (; at < bytes.size(); ++at) ++lanes_[at % LANES][bytes[at]];
  }
  // The counts of every byte added so far.
  void sumInto(PieceCounts* counts) const {
    for (int byte = 0; byte < 256; ++byte) {
      (*counts)[byte] =
          static_cast<std::uint16_t>(lanes_[0][byte] + lanes_[1][byte] + lanes_[2][byte] + lanes_[3][byte]);
    }
  }

 private:
  static constexpr unsigned LANES = 4;
  std::array<PieceCounts, LANES> lanes_{};
};

// The counts of a piece, and of a whole one (of pieceSize bytes) its
// thirds, put from *thirdsAt on, which is moved past them.
void countPiece(std::span<const std::uint8_t> piece, std::size_t pieceSize, PieceCounts* counts,
                std::uint16_t* thirds, std::uint32_t* thirdsAt) {
  PieceCounter counter;
  if (piece.size() < pieceSize) {
    counter.add(piece);
    counter.sumInto(counts);
    return;
  }
  counter.add(piece.first(firstThirdEnd(pieceSize)));
  PieceCounts first;
  counter.sumInto(&first);
  counter.add(piece.subspan(firstThirdEnd(pieceSize), lastThirdStart(pieceSize) - firstThirdEnd(pieceSize)));
  PieceCounts firstTwo;
  counter.sumInto(&firstTwo);
  counter.add(piece.subspan(lastThirdStart(pieceSize)));
  counter.sumInto(counts);
  std::uint32_t at = *thirdsAt;
  for (int byte = 0; byte < 256; ++byte) {
    if ((*counts)[byte] == 0) continue;
    thirds[at++] = first[byte];
    thirds[at++] = static_cast<std::uint16_t>((*counts)[byte] - firstTwo[byte]);
  }
  *thirdsAt = at;
}

template <typename Into, typename Counts>
void addCounts(Into* into, const Counts& from) {
  for (int byte = 0; byte < 256; ++byte) (*into)[byte] += from[byte];
}

}  // namespace

// A run of whole pieces that would be coded with one tree of its own.
struct HzRun {
  int table = -1;     // its counts in a pool, or -1 for a run of one piece, which reads its piece's
  bool wide = false;  // the pool of 32-bit counts (NARROW_PIECES or more), else of 16-bit ones
  std::uint32_t firstPiece = 0;
  std::uint32_t endPiece = 0;
  std::uint64_t bytes = 0;
  std::uint64_t cost = 0;  // bits
  int before = -1;
  int after = -1;
  unsigned stamp = 0;
  bool alive = true;
};

namespace {

std::uint64_t runCost(const FrequencyTable& counts, std::uint64_t bytes) {
  const HzTreeCost tree = hzOptimalCost(counts);
  const std::uint64_t frames = (bytes + HZ_FRAME_BYTES - 1) / HZ_FRAME_BYTES;
  return tree.codeBits + 8 * tree.lengthsBytes + frames * FRAME_COST_BITS;
}

struct Candidate {
  std::int64_t gain;
  int left;
  int right;
  unsigned leftStamp;
  unsigned rightStamp;
  std::uint64_t mergedCost;
};

// The greater saving first; among equal ones the leftmost, so that the same
// counts always give the same cuts.
struct LessPromising {
  bool operator()(const Candidate& a, const Candidate& b) const {
    return a.gain != b.gain ? a.gain < b.gain : a.left > b.left;
  }
};

// Room for every candidate a merge of count runs can push: one for each
// neighbour pair at the start and two after each merge.
std::size_t candidateRoom(std::size_t count) { return 3 * count + 1; }

// Slots of counts for the runs of two pieces or more, one a run: taken when
// a run takes in its neighbour and given back when a run is taken in.  Made
// once with room for the most there can be, so that the stretches' threads
// take and give without allocating; the lock is theirs.
template <typename Counts>
class CountSlots {
 public:
  explicit CountSlots(std::size_t most) : slots_(std::make_unique_for_overwrite<Counts[]>(most)), most_(most) {
    free_.reserve(most);
    reset();
  }
  // Every slot free, the first ones on top, so that a few runs touch few pages.
  void reset() {
    free_.clear();
    for (std::size_t k = most_; k > 0; --k) free_.push_back(static_cast<int>(k - 1));
  }
  int take() {
    const std::lock_guard<std::mutex> hold(lock_);
    const int slot = free_.back();
    free_.pop_back();
    return slot;
  }
  void give(int slot) {
    const std::lock_guard<std::mutex> hold(lock_);
    free_.push_back(slot);
  }
  Counts& operator[](int slot) const { return slots_[slot]; }

 private:
  std::unique_ptr<Counts[]> slots_;
  std::size_t most_;
  std::vector<int> free_;
  std::mutex lock_;
};

}  // namespace

// Runs short enough take 16-bit counts, which halves what the most runs
// there can be at once take.
struct HzRunTables {
  CountSlots<PieceCounts> narrow{MOST_NARROW};
  CountSlots<RunCounts> wide{MOST_WIDE};
  void reset() {
    narrow.reset();
    wide.reset();
  }
};

namespace {

// The window's pieces and the pool: what a run's counts are read from.
struct RunCountsOf {
  PieceCounts* pieces;
  HzRunTables* tables;

  void addTo(FrequencyTable* into, const HzRun& run) const {
    if (run.table < 0) {
      addCounts(into, pieces[run.firstPiece]);
    } else if (run.wide) {
      addCounts(into, tables->wide[run.table]);
    } else {
      addCounts(into, tables->narrow[run.table]);
    }
  }
  FrequencyTable of(const HzRun& run) const {
    FrequencyTable counts{};
    addTo(&counts, run);
    return counts;
  }
  // The 16-bit counts of a run that is not wide: its piece's or its slot's.
  const PieceCounts& narrowOf(const HzRun& run) const {
    return run.table < 0 ? pieces[run.firstPiece] : tables->narrow[run.table];
  }
  void giveBack(const HzRun& run) const {
    if (run.table < 0) return;
    if (run.wide) {
      tables->wide.give(run.table);
    } else {
      tables->narrow.give(run.table);
    }
  }

  // left takes in right's counts, in the slot that the two together need.
  void merge(HzRun* left, const HzRun& right) const {
    const std::uint32_t pieceCount = (left->endPiece - left->firstPiece) + (right.endPiece - right.firstPiece);
    if (pieceCount < NARROW_PIECES) {
      // Neither is wide, and the sum fits 16 bits.
      if (left->table < 0) {
        const int slot = tables->narrow.take();
        tables->narrow[slot] = pieces[left->firstPiece];
        left->table = slot;
      }
      PieceCounts& counts = tables->narrow[left->table];
      const PieceCounts& from = narrowOf(right);
      for (int byte = 0; byte < 256; ++byte) counts[byte] = static_cast<std::uint16_t>(counts[byte] + from[byte]);
    } else {
      if (!left->wide) {
        const int slot = tables->wide.take();
        const PieceCounts& was = narrowOf(*left);
        RunCounts& counts = tables->wide[slot];
        for (int byte = 0; byte < 256; ++byte) counts[byte] = was[byte];
        giveBack(*left);
        left->table = slot;
        left->wide = true;
      }
      RunCounts& counts = tables->wide[left->table];
      if (right.wide) {
        const RunCounts& from = tables->wide[right.table];
        for (int byte = 0; byte < 256; ++byte) counts[byte] += from[byte];
      } else {
        const PieceCounts& from = narrowOf(right);
        for (int byte = 0; byte < 256; ++byte) counts[byte] += from[byte];
      }
    }
    giveBack(right);
  }
};

Candidate candidateOf(const std::vector<HzRun>& runs, const RunCountsOf& counts, int left, int right) {
  FrequencyTable merged = counts.of(runs[left]);
  counts.addTo(&merged, runs[right]);
  const std::uint64_t mergedCost = runCost(merged, runs[left].bytes + runs[right].bytes);
  const auto gain =
      static_cast<std::int64_t>(runs[left].cost + runs[right].cost) - static_cast<std::int64_t>(mergedCost);
  return Candidate{gain, left, right, runs[left].stamp, runs[right].stamp, mergedCost};
}

// Merges runs[first, end) greedily, the greatest saving first, while a merge
// saves anything; runs that are merged away are marked dead.  heap has room
// for candidateRoom(end - first) candidates, so with one thread nothing here
// allocates and the work can run on a thread of its own.
//
// acrossStretches: the runs are those that merging each stretch left, and
// that merging stops only once no neighbours within the stretch would save
// anything merged, so only the pairs across a stretch's edge are worked out
// at the start; the others would be dropped all the same.
void mergeRuns(std::vector<HzRun>* runsOf, const RunCountsOf& counts, int first, int end, std::vector<Candidate>* heap,
               WorkCrew* crew, bool acrossStretches = false) {
  std::vector<HzRun>& runs = *runsOf;
  const auto consider = [&](int left, int right) {
    if (left < first || right < first || left >= end || right >= end) return;
    const Candidate candidate = candidateOf(runs, counts, left, right);
    if (candidate.gain <= 0) return;
    heap->push_back(candidate);
    std::push_heap(heap->begin(), heap->end(), LessPromising{});
  };
  for (int k = first; k < end; ++k) {
    runs[k].before = k > first ? k - 1 : -1;
    runs[k].after = k + 1 < end ? k + 1 : -1;
  }
  // The first candidates are independent of each other, so they can be worked
  // out side by side; those that save nothing are dropped.
  heap->resize(end - first > 1 ? static_cast<std::size_t>(end - first - 1) : 0);
  const auto firstCandidate = [&](std::size_t k) {
    const int left = first + static_cast<int>(k);
    if (acrossStretches && runs[left + 1].firstPiece % STRETCH_PIECES != 0) {
      (*heap)[k].gain = 0;
      return;
    }
    (*heap)[k] = candidateOf(runs, counts, left, left + 1);
  };
  if (crew != nullptr) {
    crew->run(heap->size(), firstCandidate);
  } else {
    for (std::size_t k = 0; k < heap->size(); ++k) firstCandidate(k);
  }
  heap->erase(std::remove_if(heap->begin(), heap->end(), [](const Candidate& c) { return c.gain <= 0; }), heap->end());
  std::make_heap(heap->begin(), heap->end(), LessPromising{});
  while (!heap->empty()) {
    std::pop_heap(heap->begin(), heap->end(), LessPromising{});
    const Candidate best = heap->back();
    heap->pop_back();
    HzRun& left = runs[best.left];
    HzRun& right = runs[best.right];
    if (!left.alive || !right.alive || left.stamp != best.leftStamp || right.stamp != best.rightStamp) continue;
    counts.merge(&left, right);
    left.bytes += right.bytes;
    left.endPiece = right.endPiece;
    left.cost = best.mergedCost;
    left.after = right.after;
    ++left.stamp;
    if (right.after >= 0) runs[right.after].before = best.left;
    right.alive = false;
    right.table = -1;
    right.wide = false;
    consider(left.before, best.left);
    consider(best.left, left.after);
  }
}

// The live runs, in order, moved to the front.
void keepAlive(std::vector<HzRun>* runs) {
  runs->erase(std::remove_if(runs->begin(), runs->end(), [](const HzRun& run) { return !run.alive; }), runs->end());
}

bool covers(const CodeLengths& lengths, const FrequencyTable& counts) {
  for (int byte = 0; byte < 256; ++byte) {
    if (counts[byte] > 0 && lengths[byte] == 0) return false;
  }
  return true;
}

// A frame of a run: its length, the counts of the parts its streams code
// (hz/frame.h), which say its exact size with any tree, and the bits of its
// streams with the run's own tree and with the built-in tree.
struct FrameParts {
  std::uint64_t length = 0;
  HzPartCounts parts{};
  HzStreamBits ownBits{};
  HzStreamBits builtinBits{};
};

// What the frames cost with lengths, the first carrying storedLengths bytes
// of them: their exact bytes, headers and streams.
template <class BitsOf>
std::uint64_t framesBytes(const std::vector<FrameParts>& frames, const BitsOf& bitsOf, std::size_t storedLengths) {
  std::uint64_t bytes = 0;
  for (const FrameParts& frame : frames) {
    bytes += hzFrameBytes(frame.length, bitsOf(frame), storedLengths);
    storedLengths = 0;
  }
  return bytes;
}

// A run cut into frames, and what they cost with its own tree (the stored
// lengths with them) and with the built-in tree.
struct RunFrames {
  FrequencyTable counts{};  // of the whole run
  std::vector<FrameParts> frames;
  CodeLengths own{};
  std::size_t ownStored = 0;  // the bytes of its own lengths as stored
  std::uint64_t ownCost = 0;
  std::uint64_t builtinCost = 0;
  int error = 0;  // a read of its text: the errno, or -1 for a text that changed
};

// What the counts of a frame's parts are made of: the window's pieces, their
// thirds, and the text, for a piece whose sides are not thirds.
struct WindowText {
  const TextSource* text;
  std::uint64_t offset;  // of the window's first piece
  std::size_t pieceSize;
  const PieceCounts* pieces;
  PieceThirds thirds;
  const std::uint32_t* pieceBytes;
};

// A side of a piece that two or three parts share: its place in the frame
// (or in the piece), its part, and the piece's counts less its sides taken
// so far.
struct PieceSide {
  std::uint64_t from = 0;
  std::uint64_t count = 0;
  unsigned part = 0;
  FrequencyTable* rest = nullptr;
};

// Reads the side of the frame at frameAt in the window, counts it into its
// part and takes it from its piece's rest.  An error as RunFrames's.
int readSide(const WindowText& window, std::uint64_t frameAt, const PieceSide& side, std::span<std::uint8_t> room,
             FrameParts* frame) {
  const std::size_t count = static_cast<std::size_t>(side.count);
  std::span<const std::uint8_t> bytes;
  const ReadAtResult read = window.text->read(window.offset + frameAt + side.from, count, room, &bytes);
  if (bytes.size() < count) return read.error != 0 ? read.error : -1;
  PieceCounter counter;
  counter.add(bytes);
  PieceCounts counts;
  counter.sumInto(&counts);
  FrequencyTable& rest = *side.rest;
  auto& part = frame->parts[side.part];
  for (int byte = 0; byte < 256; ++byte) {
    // A piece whose bytes are not those counted: the text changed.
    if (counts[byte] > rest[byte]) return -1;
    rest[byte] -= counts[byte];
    part[byte] += counts[byte];
  }
  return 0;
}

// A side of whole piece k that is one of its thirds (from the piece's start)
// taken from the thirds counted: false for any other, which is read.
bool takeThird(const WindowText& window, std::size_t k, const PieceSide& side, FrameParts* frame) {
  const std::size_t pieceSize = window.pieceSize;
  const std::uint64_t end = side.from + side.count;
  if (window.pieceBytes[k] != pieceSize) return false;
  const bool first = side.from == 0 && end == firstThirdEnd(pieceSize);
  const bool last = side.from == lastThirdStart(pieceSize) && end == pieceSize;
  const bool middle = side.from == firstThirdEnd(pieceSize) && end == lastThirdStart(pieceSize);
  if (!first && !last && !middle) return false;
  const PieceCounts& counts = window.pieces[k];
  const std::uint16_t* thirds = window.thirds.counts + window.thirds.at[k];
  auto& part = frame->parts[side.part];
  for (int byte = 0; byte < 256; ++byte) {
    if (counts[byte] == 0) continue;
    const std::int64_t count = first ? thirds[0] : last ? thirds[1] : counts[byte] - thirds[0] - thirds[1];
    thirds += 2;
    (*side.rest)[byte] -= count;
    part[byte] += static_cast<std::uint32_t>(count);
  }
  return true;
}

// The counts of the parts of the frame of pieces [first, end): each piece
// that lies in one part is added to it; of one that several share, each side
// but the largest is a third of the piece, whose counts were taken as it was
// counted, or, in the frame that holds the last piece of the text (a frame
// of another length), read again and counted; the largest takes what is
// left.  room is the thread's for reading a text in a file.  An error as
// RunFrames's.
int countParts(const WindowText& window, std::size_t first, std::size_t end, std::span<std::uint8_t> room,
               FrameParts* frame) {
  frame->length = 0;
  for (std::size_t k = first; k < end; ++k) frame->length += window.pieceBytes[k];
  frame->parts = {};
  std::array<std::uint64_t, HZ_FRAME_STREAMS + 1> bounds{};
  for (unsigned part = 0; part <= HZ_FRAME_STREAMS; ++part) {
    bounds[part] = interleavedPartStart<HZ_FRAME_STREAMS>(frame->length, part);
  }
  // A frame's parts end in at most two pieces (both ends of a part may lie
  // in one), each shared by at most three parts.
  std::array<FrequencyTable, HZ_FRAME_STREAMS - 1> shared;
  std::array<unsigned, HZ_FRAME_STREAMS - 1> sharedLargest{};
  std::array<PieceSide, 2 * (HZ_FRAME_STREAMS - 1)> sides{};
  std::size_t sharedCount = 0;
  std::size_t sideCount = 0;
  std::uint64_t at = 0;  // of the piece, in the frame
  for (std::size_t k = first; k < end; at += window.pieceBytes[k], ++k) {
    const std::uint64_t pieceEnd = at + window.pieceBytes[k];
    std::array<std::uint64_t, HZ_FRAME_STREAMS> overlap{};
    unsigned largest = 0;
    unsigned parts = 0;
    for (unsigned part = 0; part < HZ_FRAME_STREAMS; ++part) {
      const std::uint64_t from = std::max(at, bounds[part]);
      const std::uint64_t to = std::min(pieceEnd, bounds[part + 1]);
      overlap[part] = to > from ? to - from : 0;
      if (overlap[part] > 0) ++parts;
      if (overlap[part] > overlap[largest]) largest = part;
    }
    if (parts <= 1) {
      addCounts(&frame->parts[largest], window.pieces[k]);
      continue;
    }
    FrequencyTable& rest = shared[sharedCount];
    rest = {};
    addCounts(&rest, window.pieces[k]);
    sharedLargest[sharedCount] = largest;
    for (unsigned part = 0; part < HZ_FRAME_STREAMS; ++part) {
      if (part == largest || overlap[part] == 0) continue;
      const PieceSide side{std::max(at, bounds[part]), overlap[part], part, &rest};
      const PieceSide inPiece{side.from - at, side.count, part, &rest};
      if (!takeThird(window, k, inPiece, frame)) sides[sideCount++] = side;
    }
    ++sharedCount;
  }
  for (std::size_t k = 0; k < sideCount; ++k) {
    if (const int error = readSide(window, first * window.pieceSize, sides[k], room, frame); error != 0) return error;
  }
  for (std::size_t k = 0; k < sharedCount; ++k) {
    for (int byte = 0; byte < 256; ++byte) {
      frame->parts[sharedLargest[k]][byte] += static_cast<std::uint32_t>(shared[k][byte]);
    }
  }
  return 0;
}

void priceRun(const HzRun& run, const RunCountsOf& counts, const WindowText& window, std::size_t piecesPerFrame,
              const CodeLengths& builtin, std::span<std::uint8_t> room, RunFrames* priced) {
  const std::size_t frames = (run.endPiece - run.firstPiece + piecesPerFrame - 1) / piecesPerFrame;
  priced->frames.resize(frames);
  priced->error = 0;
  priced->counts = counts.of(run);
  priced->own = hzOptimalLengths(priced->counts);
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const std::size_t first = run.firstPiece + frame * piecesPerFrame;
    const std::size_t end = std::min<std::size_t>(first + piecesPerFrame, run.endPiece);
    FrameParts& parts = priced->frames[frame];
    priced->error = countParts(window, first, end, room, &parts);
    if (priced->error != 0) return;
    parts.ownBits = hzStreamBitsOf(parts.parts, priced->own);
    parts.builtinBits = hzStreamBitsOf(parts.parts, builtin);
  }
  priced->ownStored = hzLengthsBytes(priced->own);
  priced->ownCost = framesBytes(priced->frames, [](const FrameParts& f) { return f.ownBits; }, priced->ownStored);
  priced->builtinCost = framesBytes(priced->frames, [](const FrameParts& f) { return f.builtinBits; }, 0);
}

}  // namespace

std::span<const std::uint8_t> HzFramePlan::lengthsOf(const HzFrame& frame) const {
  const std::span<const std::uint8_t> stored(lengths);
  const std::span<const std::uint8_t> from = stored.subspan(frame.lengthsAt);
  return from.first(HZ_LENGTHS_HEAD_BYTES + hzLengthsRestBytes(from.first<HZ_LENGTHS_HEAD_BYTES>()));
}

void HzFramePlan::append(const HzFramePlan& later) {
  const auto offset = static_cast<std::uint32_t>(lengths.size());
  for (HzFrame frame : later.frames) {
    frame.lengthsAt += offset;
    frames.push_back(frame);
  }
  lengths.insert(lengths.end(), later.lengths.begin(), later.lengths.end());
  length += later.length;
  frameBytes += later.frameBytes;
}

// A stretch of pieces as runs, merged within itself; everything it needs is
// made before the round that counts it.  Its text is read at its offset by
// the thread that counts it.
struct HzStretch {
  const TextSource* text = nullptr;
  std::uint64_t offset = 0;        // where the stretch begins in text
  std::uint32_t crc = 0;           // of the bytes read
  int error = 0;                   // the read's errno, or -1 for a text that ended sooner
  RunCountsOf counts{};
  PieceThirds thirds{};
  std::uint32_t* pieceBytes = nullptr;
  std::size_t pieceSize = HZ_PIECE_BYTES;
  std::size_t groupPieces = 1;  // the pieces each run starts as
  std::size_t firstPiece = 0;  // in the window
  std::size_t pieceCount = 0;
  std::size_t bytes = 0;
  std::uint32_t thirdsEnd = 0;  // past the thirds of the pieces counted
  std::vector<HzRun> runs;
  std::vector<Candidate> heap;

  void countPiece(std::size_t k, std::span<const std::uint8_t> piece) {
    // The stretch's thirds follow one another in room for those of its pieces.
    thirds.at[firstPiece + k] = k == 0 ? static_cast<std::uint32_t>(firstPiece * THIRDS_A_PIECE) : thirdsEnd;
    thirdsEnd = thirds.at[firstPiece + k];
    huff::countPiece(piece, pieceSize, &counts.pieces[firstPiece + k], thirds.counts, &thirdsEnd);
    pieceBytes[firstPiece + k] = static_cast<std::uint32_t>(piece.size());
  }

  // scratch: the counting thread's room for what it reads of a file, whole
  // pieces (empty for memory, which is read where it lies).
  void readAndCount(std::span<std::uint8_t> scratch) {
    for (std::size_t at = 0; at < bytes;) {
      const std::size_t want = std::min(READ_BYTES, bytes - at);
      std::span<const std::uint8_t> chunk;
      if (const ReadAtResult read = text->read(offset + at, want, scratch, &chunk); chunk.size() < want) {
        error = read.error != 0 ? read.error : -1;
        return;
      }
      crc = crc32Update(crc, chunk);
      for (std::size_t begin = 0; begin < chunk.size(); begin += pieceSize) {
        countPiece((at + begin) / pieceSize, chunk.subspan(begin, std::min(pieceSize, chunk.size() - begin)));
      }
      at += chunk.size();
    }
  }

  void countAndMerge(std::span<std::uint8_t> scratch) {
    readAndCount(scratch);
    if (error != 0) return;
    // The runs are made here, in the room made for them, so that their pages
    // are first touched on this thread.
    for (std::size_t k = 0; k < pieceCount; k += groupPieces) {
      HzRun& run = runs.emplace_back();
      run.firstPiece = static_cast<std::uint32_t>(firstPiece + k);
      run.endPiece = run.firstPiece + 1;
      run.bytes = pieceBytes[firstPiece + k];
      for (std::size_t more = k + 1; more < std::min(k + groupPieces, pieceCount); ++more) {
        HzRun piece;
        piece.firstPiece = static_cast<std::uint32_t>(firstPiece + more);
        piece.endPiece = piece.firstPiece + 1;
        counts.merge(&run, piece);
        run.endPiece = piece.endPiece;
        run.bytes += pieceBytes[firstPiece + more];
      }
      run.cost = runCost(counts.of(run), run.bytes);
    }
    mergeRuns(&runs, counts, 0, static_cast<int>(runs.size()), &heap, nullptr);
  }
};

// A window's pieces, its pools of run counts and its stretches.  A file's
// windows are counted WINDOWS_A_ROUND at a time on several threads, so that a
// round has jobs enough for every thread; each window is then planned in turn.
struct HzWindow {
  std::unique_ptr<HzRunTables> tables = std::make_unique<HzRunTables>();
  std::unique_ptr<PieceCounts[]> pieces = std::make_unique_for_overwrite<PieceCounts[]>(HZ_WINDOW_PIECES);
  std::unique_ptr<std::uint16_t[]> thirds =
      std::make_unique_for_overwrite<std::uint16_t[]>(HZ_WINDOW_PIECES * THIRDS_A_PIECE);
  std::unique_ptr<std::uint32_t[]> thirdsAt = std::make_unique_for_overwrite<std::uint32_t[]>(HZ_WINDOW_PIECES);
  std::unique_ptr<std::uint32_t[]> pieceBytes = std::make_unique_for_overwrite<std::uint32_t[]>(HZ_WINDOW_PIECES);
  std::vector<std::unique_ptr<HzStretch>> stretches;
  std::size_t pieceCount = 0;  // in its stretches
  const TextSource* text = nullptr;  // where its first piece is read
  std::uint64_t offset = 0;
};

namespace {

// Parameters out of their range are brought into it: a piece of more than
// HZ_PIECE_BYTES would overflow its 16-bit counts, and a run of no pieces
// would never end.
HzPlanOptions withinRange(HzPlanOptions options) {
  options.pieceBytes =
      std::bit_floor(std::clamp<std::uint32_t>(options.pieceBytes, HZ_PIECE_BYTES_FINEST, HZ_PIECE_BYTES));
  options.cutPieces = std::bit_floor(std::clamp<std::uint32_t>(options.cutPieces, 1, HZ_WINDOW_PIECES));
  return options;
}

}  // namespace

HzFramePlanner::HzFramePlanner(WorkCrew& crew, const HzPlanOptions& options, const std::optional<HzFrameTree>& before)
    : options_(withinRange(options)),
      stretchBytes_(STRETCH_PIECES * options_.pieceBytes),
      crew_(crew),
      threads_(crew.threads()),
      builtinLengths_(hzBuiltinLengths()),
      current_(before) {
  windows_.push_back(std::make_unique<HzWindow>());
}

HzFramePlanner::~HzFramePlanner() = default;

HzFramePlan HzFramePlanner::takePlan() {
  HzFramePlan plan = std::move(planned_.front());
  planned_.pop_front();
  return plan;
}

Failure HzFramePlanner::addAt(const TextSource& text, std::uint64_t offset, std::uint64_t bytes) {
  // A round counts a few windows' stretches at once: nothing of them is held
  // but the counts.
  const std::size_t windowsARound = threads_ > 1 ? WINDOWS_A_ROUND : 1;
  while (bytes > 0) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, stretchBytes_));
    if (windows_[open_]->pieceCount == 0) {
      windows_[open_]->text = &text;
      windows_[open_]->offset = offset;
    }
    HzStretch* stretch = newStretch(take);
    stretch->text = &text;
    stretch->offset = offset;
    offset += take;
    bytes -= take;
    if (windows_[open_]->pieceCount < HZ_WINDOW_PIECES) continue;
    if (open_ + 1 < windowsARound) {
      if (++open_ == windows_.size()) windows_.push_back(std::make_unique<HzWindow>());
      continue;
    }
    HUFF_FORWARD_IF_FAILED(planWindows());
  }
  return {};
}

// A stretch of bytes in the open window's next pieces, waiting to be counted.
HzStretch* HzFramePlanner::newStretch(std::size_t bytes) {
  HzWindow& window = *windows_[open_];
  auto stretch = std::make_unique<HzStretch>();
  const std::size_t pieces = (bytes + options_.pieceBytes - 1) / options_.pieceBytes;
  stretch->counts = RunCountsOf{window.pieces.get(), window.tables.get()};
  stretch->thirds = PieceThirds{window.thirds.get(), window.thirdsAt.get()};
  stretch->pieceBytes = window.pieceBytes.get();
  stretch->pieceSize = options_.pieceBytes;
  stretch->groupPieces = std::min<std::size_t>(options_.cutPieces, STRETCH_PIECES);
  stretch->firstPiece = window.pieceCount;
  stretch->pieceCount = pieces;
  stretch->bytes = bytes;
  stretch->runs.reserve(pieces);
  stretch->heap.reserve(candidateRoom(pieces));
  window.pieceCount += pieces;
  window.stretches.push_back(std::move(stretch));
  waiting_.push_back(window.stretches.back().get());
  return waiting_.back();
}

// The stretches not yet counted, counted and merged in one round of the
// crew.  What each thread reads a file into is made here.
Failure HzFramePlanner::countWaiting() {
  if (waiting_.empty()) return {};
  if (!waiting_.front()->text->inMemory()) {
    scratch_.resize(crew_.threads());
    for (RawBuffer& room : scratch_) room.resize(READ_BYTES);
  }
  crew_.run(waiting_.size(), [&](std::size_t k, unsigned worker) {
    waiting_[k]->countAndMerge(worker < scratch_.size() ? scratch_[worker].span() : std::span<std::uint8_t>());
  });
  std::vector<HzStretch*> counted;
  counted.swap(waiting_);
  for (const HzStretch* stretch : counted) {
    if (stretch->error > 0) return Failure{Failed::Read, stretch->error};
    if (stretch->error < 0) return Failure{Failed::Changed};
    crc_ = crc32Combine(crc_, stretch->crc, stretch->bytes);
  }
  return {};
}

// Every stretch counted, and every window that has pieces planned, in order.
Failure HzFramePlanner::planWindows() {
  HUFF_FORWARD_IF_FAILED(countWaiting());
  for (std::size_t k = 0; k <= open_; ++k) {
    if (windows_[k]->pieceCount > 0) HUFF_FORWARD_IF_FAILED(planWindow(windows_[k].get()));
  }
  open_ = 0;
  return {};
}

Failure HzFramePlanner::finish() { return planWindows(); }

Failure HzFramePlanner::planWindow(HzWindow* window) {
  std::vector<HzRun> runs;
  for (const std::unique_ptr<HzStretch>& stretch : window->stretches) {
    for (const HzRun& run : stretch->runs) {
      if (run.alive) runs.push_back(run);
    }
  }
  window->stretches.clear();
  const RunCountsOf counts{window->pieces.get(), window->tables.get()};
  for (std::size_t k = 0; k < window->pieceCount; ++k) addCounts(&total_, window->pieces[k]);
  const unsigned threads = threads_;
  if (options_.cutPieces >= HZ_WINDOW_PIECES) {
    // One run for the window, whatever it would save to cut it.
    for (std::size_t k = 1; k < runs.size(); ++k) {
      counts.merge(&runs[0], runs[k]);
      runs[0].endPiece = runs[k].endPiece;
      runs[0].bytes += runs[k].bytes;
      runs[k].alive = false;
    }
  } else {
    std::vector<Candidate> heap;
    heap.reserve(candidateRoom(runs.size()));
    mergeRuns(&runs, counts, 0, static_cast<int>(runs.size()), &heap, threads > 1 ? &crew_ : nullptr, true);
  }
  keepAlive(&runs);

  HzFramePlan plan;
  plan.before = current_;
  HUFF_FORWARD_IF_FAILED(chooseFrames(*window, runs, &plan));
  window->tables->reset();
  window->pieceCount = 0;
  planned_.push_back(std::move(plan));
  return {};
}

// What each run costs with its own tree and with the built-in tree does not
// depend on the runs before it, so it is worked out side by side, a few runs
// for each thread at a time; the tree before is a choice made in order.  Each
// run takes the cheapest of the three by the exact bytes of its frames, the
// tree before on a tie, then the built-in tree.
Failure HzFramePlanner::chooseFrames(const HzWindow& window, const std::vector<HzRun>& runs, HzFramePlan* plan) {
  const RunCountsOf counts{window.pieces.get(), window.tables.get()};
  const WindowText text{window.text,         window.offset,         options_.pieceBytes,
                        window.pieces.get(), {window.thirds.get(), window.thirdsAt.get()},
                        window.pieceBytes.get()};
  const std::size_t piecesPerFrame = HZ_FRAME_BYTES / options_.pieceBytes;
  if (!window.text->inMemory() && scratch_.size() < crew_.threads()) {
    scratch_.resize(crew_.threads());
    for (RawBuffer& room : scratch_) room.resize(READ_BYTES);
  }
  std::vector<RunFrames> choices(std::min<std::size_t>(runs.size(), std::max(1u, threads_) * PRICED_PER_THREAD));
  for (std::size_t group = 0; group < runs.size(); group += choices.size()) {
    const std::size_t inGroup = std::min(choices.size(), runs.size() - group);
    const auto price = [&](std::size_t k, unsigned worker) {
      const std::span<std::uint8_t> room =
          worker < scratch_.size() ? scratch_[worker].span() : std::span<std::uint8_t>();
      priceRun(runs[group + k], counts, text, piecesPerFrame, builtinLengths_, room, &choices[k]);
    };
    if (threads_ > 1) {
      crew_.run(inGroup, price);
    } else {
      for (std::size_t k = 0; k < inGroup; ++k) price(k, 0);
    }
    for (std::size_t k = 0; k < inGroup; ++k) {
      const RunFrames& priced = choices[k];
      if (priced.error > 0) return Failure{Failed::Read, priced.error};
      if (priced.error < 0) return Failure{Failed::Changed};
      std::uint64_t previousCost = NO_COST;
      if (current_ && covers(current_->lengths, priced.counts)) {
        const CodeLengths& previous = current_->lengths;
        previousCost = framesBytes(
            priced.frames, [&](const FrameParts& f) { return hzStreamBitsOf(f.parts, previous); }, 0);
      }
      HzFrameKind firstKind = HzFrameKind::Previous;
      std::uint32_t lengthsAt = 0;
      if (previousCost > std::min(priced.ownCost, priced.builtinCost)) {
        if (priced.builtinCost <= priced.ownCost) {
          firstKind = HzFrameKind::Builtin;
          current_ = HzFrameTree{true, builtinLengths_};
        } else {
          firstKind = HzFrameKind::Own;
          current_ = HzFrameTree{false, priced.own};
          lengthsAt = static_cast<std::uint32_t>(plan->lengths.size());
          hzPutLengths(priced.own, &plan->lengths);
        }
      }
      std::size_t stored = firstKind == HzFrameKind::Own ? priced.ownStored : 0;
      for (std::size_t f = 0; f < priced.frames.size(); ++f) {
        const FrameParts& parts = priced.frames[f];
        const HzStreamBits bits = firstKind == HzFrameKind::Own       ? parts.ownBits
                                  : firstKind == HzFrameKind::Builtin ? parts.builtinBits
                                                                      : hzStreamBitsOf(parts.parts, current_->lengths);
        HzFrame frame;
        frame.length = static_cast<std::uint32_t>(parts.length);
        frame.packedBytes = static_cast<std::uint32_t>(hzFrameStreamBytes(bits));
        frame.kind = f == 0 ? firstKind : HzFrameKind::Previous;
        frame.lengthsAt = lengthsAt;
        plan->frameBytes += hzFrameBytes(parts.length, bits, stored);
        plan->length += frame.length;
        plan->frames.push_back(frame);
        stored = 0;
      }
    }
  }
  return {};
}

}  // namespace huff
