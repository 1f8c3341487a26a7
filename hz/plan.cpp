// The block chooser (see plan.h).
#include "hz/plan.h"

#include <algorithm>
#include <limits>
#include <queue>

#include "driver/mytree.h"
#include "huffman/bytecount.h"
#include "hz/lengths.h"

namespace huff {

namespace {

constexpr std::uint64_t PIECES_PER_FRAME = HZ_FRAME_BYTES / HZ_PIECE_BYTES;
// A frame header without lengths, with the trailer and the half-filled last
// byte of its stream: what one more frame costs beyond its codes.
constexpr std::uint64_t FRAME_COST_BITS = 8 * 8;
constexpr std::uint64_t NO_COST = std::numeric_limits<std::uint64_t>::max();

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
  FrequencyTable counts{};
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
  const CodeLengths lengths = hzOptimalLengths(counts);
  const std::uint64_t frames = (bytes + HZ_FRAME_BYTES - 1) / HZ_FRAME_BYTES;
  return hzCodeBits(counts, lengths) + 8 * hzLengthsBytes(lengths) + frames * FRAME_COST_BITS;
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

}  // namespace

std::size_t hzFrameHeaderBytes(const HzFrame& frame, const HzFrameTree& tree) {
  return 1 + varintBytes(frame.length) + varintBytes(frame.packedBytes) +
         (frame.kind == HzFrameKind::Own ? hzLengthsBytes(tree.lengths) : 0);
}

HzFramePlanner::HzFramePlanner() : builtinLengths_(hzCodeLengths(mytree_data)) {}

void HzFramePlanner::add(std::span<const std::uint8_t> text) {
  while (!text.empty()) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(text.size(), HZ_PIECE_BYTES - pieceFill_));
    byteCountAdd(&piece_, text.first(take));
    pieceFill_ += take;
    text = text.subspan(take);
    if (pieceFill_ == HZ_PIECE_BYTES) closePiece();
  }
}

void HzFramePlanner::closePiece() {
  std::array<std::uint32_t, 256>& counts = pieces_.emplace_back();
  for (int byte = 0; byte < 256; ++byte) counts[byte] = static_cast<std::uint32_t>(piece_[byte]);
  addCounts(&total_, piece_);
  pieceBytes_.push_back(pieceFill_);
  piece_ = FrequencyTable{};
  pieceFill_ = 0;
  if (pieces_.size() == HZ_WINDOW_PIECES) planWindow();
}

HzFramePlan HzFramePlanner::finish() {
  if (pieceFill_ > 0) closePiece();
  if (!pieces_.empty()) planWindow();
  return std::move(plan_);
}

void HzFramePlanner::planWindow() {
  std::vector<Run> runs(pieces_.size());
  for (std::size_t k = 0; k < pieces_.size(); ++k) {
    Run& run = runs[k];
    for (int byte = 0; byte < 256; ++byte) run.counts[byte] = pieces_[k][byte];
    run.bytes = pieceBytes_[k];
    run.firstPiece = k;
    run.endPiece = k + 1;
    run.cost = runCost(run.counts, run.bytes);
    run.before = static_cast<int>(k) - 1;
    run.after = k + 1 < pieces_.size() ? static_cast<int>(k) + 1 : -1;
  }
  std::priority_queue<Candidate, std::vector<Candidate>, LessPromising> candidates;
  const auto consider = [&](int left, int right) {
    if (left < 0 || right < 0) return;
    const Candidate candidate = candidateOf(runs, left, right);
    if (candidate.gain > 0) candidates.push(candidate);
  };
  for (int k = 0; k + 1 < static_cast<int>(runs.size()); ++k) consider(k, k + 1);
  while (!candidates.empty()) {
    const Candidate best = candidates.top();
    candidates.pop();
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

  for (int at = 0; at >= 0; at = runs[at].after) {
    const Run& run = runs[at];
    std::vector<FrequencyTable> frameCounts;
    std::vector<std::uint64_t> frameBytes;
    for (std::size_t first = run.firstPiece; first < run.endPiece; first += PIECES_PER_FRAME) {
      FrequencyTable& counts = frameCounts.emplace_back();
      std::uint64_t& bytes = frameBytes.emplace_back();
      for (std::size_t k = first; k < std::min<std::size_t>(first + PIECES_PER_FRAME, run.endPiece); ++k) {
        for (int byte = 0; byte < 256; ++byte) counts[byte] += pieces_[k][byte];
        bytes += pieceBytes_[k];
      }
    }
    const CodeLengths own = hzOptimalLengths(run.counts);
    const std::uint64_t ownCost = hzLengthsBytes(own) + streamBytesOf(frameCounts, own);
    const std::uint64_t builtinCost = streamBytesOf(frameCounts, builtinLengths_);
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
  pieces_.clear();
  pieceBytes_.clear();
}

}  // namespace huff
