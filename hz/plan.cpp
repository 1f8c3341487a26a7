// The block chooser (see plan.h).
#include "hz/plan.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

#include "codec/mytree.h"
#include "files/quietthread.h"
#include "huffman/bytecount.h"
#include "hz/lengths.h"
#include "hz/parallel.h"

namespace huff {

namespace {

constexpr std::uint64_t PIECES_PER_FRAME = HZ_FRAME_BYTES / HZ_PIECE_BYTES;
// A frame header without lengths, with the trailer and the half-filled last
// byte of its stream: what one more frame costs beyond its codes.
constexpr std::uint64_t FRAME_COST_BITS = 8 * 8;
constexpr std::uint64_t NO_COST = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t STRETCH_PIECES = 256;

std::size_t varintBytes(std::uint64_t value) {
  std::size_t bytes = 1;
  for (; value >= 0x80; value >>= 7) ++bytes;
  return bytes;
}

void addCounts(FrequencyTable* into, const FrequencyTable& from) {
  for (int byte = 0; byte < 256; ++byte) (*into)[byte] += from[byte];
}

// A run of whole pieces that would be coded with one tree of its own.
struct Run {
  // Not zeroed: the counts are set by whichever thread makes the run, so the
  // memory is first touched there and not in one thread beforehand.
  Run() {}  // NOLINT(modernize-use-equals-default): = default would zero counts
  FrequencyTable counts;
  std::uint64_t bytes = 0;
  std::size_t firstPiece = 0;
  std::size_t endPiece = 0;
  std::uint64_t cost = 0;  // bits
  int before = -1;
  int after = -1;
  unsigned stamp = 0;
  bool alive = true;
};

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

Candidate candidateOf(const std::vector<Run>& runs, int left, int right) {
  FrequencyTable merged = runs[left].counts;
  addCounts(&merged, runs[right].counts);
  const std::uint64_t mergedCost = runCost(merged, runs[left].bytes + runs[right].bytes);
  const auto gain = static_cast<std::int64_t>(runs[left].cost + runs[right].cost) - static_cast<std::int64_t>(mergedCost);
  return Candidate{gain, left, right, runs[left].stamp, runs[right].stamp, mergedCost};
}

// Room for every candidate a merge of count runs can push: one for each
// neighbour pair at the start and two after each merge.
std::size_t candidateRoom(std::size_t count) { return 3 * count + 1; }

// Merges runs[first, end) greedily, the greatest saving first, while a merge
// saves anything; runs that are merged away are marked dead.  heap has room
// for candidateRoom(end - first) candidates, so with one thread nothing here
// allocates and the work can run on a thread of its own.
void mergeRuns(std::vector<Run>* runsOf, int first, int end, std::vector<Candidate>* heap, unsigned threads) {
  std::vector<Run>& runs = *runsOf;
  const auto consider = [&](int left, int right) {
    if (left < first || right < first || left >= end || right >= end) return;
    const Candidate candidate = candidateOf(runs, left, right);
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
    (*heap)[k] = candidateOf(runs, first + static_cast<int>(k), first + static_cast<int>(k) + 1);
  };
  if (threads > 1) {
    hzParallelFor(heap->size(), threads, [&](std::size_t k, unsigned) { firstCandidate(k); });
  } else {
    for (std::size_t k = 0; k < heap->size(); ++k) firstCandidate(k);
  }
  heap->erase(std::remove_if(heap->begin(), heap->end(), [](const Candidate& c) { return c.gain <= 0; }), heap->end());
  std::make_heap(heap->begin(), heap->end(), LessPromising{});
  while (!heap->empty()) {
    std::pop_heap(heap->begin(), heap->end(), LessPromising{});
    const Candidate best = heap->back();
    heap->pop_back();
    Run& left = runs[best.left];
    Run& right = runs[best.right];
    if (!left.alive || !right.alive || left.stamp != best.leftStamp || right.stamp != best.rightStamp) continue;
    addCounts(&left.counts, right.counts);
    left.bytes += right.bytes;
    left.endPiece = right.endPiece;
    left.cost = best.mergedCost;
    left.after = right.after;
    ++left.stamp;
    if (right.after >= 0) runs[right.after].before = best.left;
    right.alive = false;
    consider(left.before, best.left);
    consider(best.left, left.after);
  }
}

// The live runs, in order, moved to the front.
void keepAlive(std::vector<Run>* runs) {
  runs->erase(std::remove_if(runs->begin(), runs->end(), [](const Run& run) { return !run.alive; }), runs->end());
}

bool covers(const CodeLengths& lengths, const FrequencyTable& counts) {
  for (int byte = 0; byte < 256; ++byte) {
    if (counts[byte] > 0 && lengths[byte] == 0) return false;
  }
  return true;
}

std::uint64_t streamBytesOf(const std::vector<FrequencyTable>& frames, const CodeLengths& lengths) {
  std::uint64_t bytes = 0;
  for (const FrequencyTable& counts : frames) bytes += hzStreamBytes(counts, lengths);
  return bytes;
}

// A run cut into frames, and what they cost with its own tree and with the
// built-in tree (stream bytes, and the stored lengths for its own).
struct RunFrames {
  std::vector<FrequencyTable> counts;  // sized by the caller: one for each frame
  std::vector<std::uint64_t> bytes;
  CodeLengths own{};
  std::uint64_t ownCost = 0;
  std::uint64_t builtinCost = 0;
};

void priceRun(const Run& run, const std::vector<std::array<std::uint32_t, 256>>& pieces,
              const std::vector<std::uint64_t>& pieceBytes, const CodeLengths& builtin, RunFrames* frames) {
  for (std::size_t frame = 0; frame < frames->counts.size(); ++frame) {
    FrequencyTable& counts = frames->counts[frame];
    counts = FrequencyTable{};
    frames->bytes[frame] = 0;
    const std::size_t first = run.firstPiece + frame * PIECES_PER_FRAME;
    for (std::size_t k = first; k < std::min<std::size_t>(first + PIECES_PER_FRAME, run.endPiece); ++k) {
      for (int byte = 0; byte < 256; ++byte) counts[byte] += pieces[k][byte];
      frames->bytes[frame] += pieceBytes[k];
    }
  }
  frames->own = hzOptimalLengths(run.counts);
  frames->ownCost = hzLengthsBytes(frames->own) + streamBytesOf(frames->counts, frames->own);
  frames->builtinCost = streamBytesOf(frames->counts, builtin);
}

}  // namespace

// A stretch of pieces as runs, merged within itself; everything it needs is
// made before its thread starts.
// Buffers of text that stretches have counted, for the next stretches to
// fill: taking a buffer that is mapped already saves faulting in fresh pages
// for every stretch.  Room for all the buffers there can be is made at the
// start, so that a stretch's thread gives its buffer back without allocating.
struct HzSpareTexts {
  std::mutex lock;
  std::vector<std::vector<std::uint8_t>> buffers;
};

struct HzStretch {
  std::vector<std::uint8_t> text;  // handed to spare once counted
  HzSpareTexts* spare = nullptr;
  std::size_t firstPiece = 0;      // in the window
  std::vector<std::array<std::uint32_t, 256>> pieces;
  std::vector<std::uint64_t> pieceBytes;
  std::vector<Run> runs;
  std::vector<Candidate> heap;
  std::thread thread;

  void countAndMerge() {
    // The runs are made here, in the room made for them, so that their pages
    // are first touched on this thread.
    const std::size_t count = pieces.size();
    for (std::size_t k = 0; k < count; ++k) {
      runs.emplace_back();
      const std::size_t begin = k * HZ_PIECE_BYTES;
      const std::span<const std::uint8_t> piece =
          std::span<const std::uint8_t>(text).subspan(begin, std::min<std::size_t>(HZ_PIECE_BYTES, text.size() - begin));
      Run& run = runs[k];
      run.counts = FrequencyTable{};
      byteCountAdd(&run.counts, piece);
      for (int byte = 0; byte < 256; ++byte) pieces[k][byte] = static_cast<std::uint32_t>(run.counts[byte]);
      pieceBytes[k] = piece.size();
      run.bytes = piece.size();
      run.firstPiece = firstPiece + k;
      run.endPiece = firstPiece + k + 1;
      run.cost = runCost(run.counts, run.bytes);
    }
    {
      const std::lock_guard<std::mutex> hold(spare->lock);
      spare->buffers.push_back(std::move(text));
    }
    mergeRuns(&runs, 0, static_cast<int>(runs.size()), &heap, 1);
  }
  void wait() {
    if (thread.joinable()) thread.join();
  }
};

std::size_t hzFrameHeaderBytes(const HzFrame& frame, const HzFrameTree& tree) {
  return 1 + varintBytes(frame.length) + varintBytes(frame.packedBytes) +
         (frame.kind == HzFrameKind::Own ? hzLengthsBytes(tree.lengths) : 0);
}

HzFramePlanner::HzFramePlanner()
    : threads_(hzThreadCount()), spare_(std::make_unique<HzSpareTexts>()), builtinLengths_(hzCodeLengths(mytree_data)) {
  // A buffer is in text_, in a stretch of the window, or spare.
  spare_->buffers.reserve(HZ_WINDOW_PIECES / STRETCH_PIECES + 2);
  text_.reserve(STRETCH_PIECES * HZ_PIECE_BYTES);
}

HzFramePlanner::~HzFramePlanner() {
  for (const std::unique_ptr<HzStretch>& stretch : stretches_) stretch->wait();
}

void HzFramePlanner::add(std::span<const std::uint8_t> text) {
  constexpr std::size_t STRETCH_BYTES = STRETCH_PIECES * HZ_PIECE_BYTES;
  while (!text.empty()) {
    const std::size_t take = std::min(text.size(), STRETCH_BYTES - text_.size());
    text_.insert(text_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(take));
    text = text.subspan(take);
    if (text_.size() == STRETCH_BYTES) startStretch();
  }
}

// The text gathered since the last stretch becomes one, counted and merged
// on a thread of its own; everything that thread writes is made here first.
void HzFramePlanner::startStretch() {
  auto stretch = std::make_unique<HzStretch>();
  const std::size_t pieces = (text_.size() + HZ_PIECE_BYTES - 1) / HZ_PIECE_BYTES;
  stretch->text.swap(text_);
  stretch->spare = spare_.get();
  {
    const std::lock_guard<std::mutex> hold(spare_->lock);
    if (!spare_->buffers.empty()) {
      text_.swap(spare_->buffers.back());
      spare_->buffers.pop_back();
    }
  }
  text_.clear();
  text_.reserve(STRETCH_PIECES * HZ_PIECE_BYTES);
  stretch->firstPiece = windowPieces_;
  stretch->pieces.resize(pieces);
  stretch->pieceBytes.resize(pieces);
  stretch->runs.reserve(pieces);
  stretch->heap.reserve(candidateRoom(pieces));
  windowPieces_ += pieces;
  HzStretch* merging = stretch.get();
  stretches_.push_back(std::move(stretch));
  bool started = false;
  if (threads_ > 1) {
    try {
      merging->thread = startQuietThread(&HzStretch::countAndMerge, merging);
      started = true;
    } catch (const std::exception&) {
      // No thread to be had: the stretch is done here instead.
    }
  }
  if (!started) merging->countAndMerge();
  if (windowPieces_ >= HZ_WINDOW_PIECES) planWindow();
}

HzFramePlan HzFramePlanner::finish() {
  if (!text_.empty()) startStretch();
  if (windowPieces_ > 0) planWindow();
  return std::move(plan_);
}

void HzFramePlanner::planWindow() {
  std::vector<Run> runs;
  pieces_.clear();
  pieceBytes_.clear();
  for (const std::unique_ptr<HzStretch>& stretch : stretches_) {
    stretch->wait();
    pieces_.insert(pieces_.end(), stretch->pieces.begin(), stretch->pieces.end());
    pieceBytes_.insert(pieceBytes_.end(), stretch->pieceBytes.begin(), stretch->pieceBytes.end());
    for (const Run& run : stretch->runs) {
      if (!run.alive) continue;
      runs.push_back(run);
      addCounts(&total_, run.counts);
    }
  }
  stretches_.clear();
  windowPieces_ = 0;
  const unsigned threads = threads_;
  std::vector<Candidate> heap;
  heap.reserve(candidateRoom(runs.size()));
  mergeRuns(&runs, 0, static_cast<int>(runs.size()), &heap, threads);
  keepAlive(&runs);

  // What each run costs with its own tree and with the built-in tree does
  // not depend on the runs before it, so it is worked out side by side; the
  // tree before is a choice made in order.
  std::vector<RunFrames> choices(runs.size());
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const std::size_t frames = (runs[k].endPiece - runs[k].firstPiece + PIECES_PER_FRAME - 1) / PIECES_PER_FRAME;
    choices[k].counts.resize(frames);
    choices[k].bytes.resize(frames);
  }
  hzParallelFor(runs.size(), threads, [&](std::size_t k, unsigned) { priceRun(runs[k], pieces_, pieceBytes_, builtinLengths_, &choices[k]); });
  for (std::size_t at = 0; at < runs.size(); ++at) {
    const Run& run = runs[at];
    const std::vector<FrequencyTable>& frameCounts = choices[at].counts;
    const std::vector<std::uint64_t>& frameBytes = choices[at].bytes;
    const CodeLengths& own = choices[at].own;
    const std::uint64_t ownCost = choices[at].ownCost;
    const std::uint64_t builtinCost = choices[at].builtinCost;
    std::uint64_t previousCost = NO_COST;
    if (current_ >= 0 && covers(plan_.trees[current_].lengths, run.counts)) {
      previousCost = streamBytesOf(frameCounts, plan_.trees[current_].lengths);
    }

    HzFrameKind firstKind = HzFrameKind::Previous;
    if (previousCost > std::min(ownCost, builtinCost)) {
      if (builtinCost <= ownCost) {
        firstKind = HzFrameKind::Builtin;
        plan_.trees.push_back(HzFrameTree{true, builtinLengths_});
      } else {
        firstKind = HzFrameKind::Own;
        plan_.trees.push_back(HzFrameTree{false, own});
      }
      current_ = static_cast<int>(plan_.trees.size()) - 1;
    }
    const HzFrameTree& tree = plan_.trees[current_];
    for (std::size_t k = 0; k < frameCounts.size(); ++k) {
      HzFrame frame;
      frame.length = frameBytes[k];
      frame.packedBytes = hzStreamBytes(frameCounts[k], tree.lengths);
      frame.kind = k == 0 ? firstKind : HzFrameKind::Previous;
      frame.tree = static_cast<std::uint32_t>(current_);
      plan_.frameBytes += hzFrameHeaderBytes(frame, tree) + frame.packedBytes;
      plan_.frames.push_back(frame);
    }
  }
}

}  // namespace huff
