// The frames' planner (see plan.h).
#include "hz/plan.h"

#include <algorithm>

#include "context/contextdecode.h"
#include "context/contextstore.h"
#include "huffman/bytecount.h"

namespace huff {

namespace {

// A model of one tree codes a pair by its byte alone, so for a level of one
// tree a window's pairs are counted by their bytes, all in the row of one
// context, which the fit and the pricing read as they read any pairs: a
// byte count is several times faster than a count of pairs.
void countBytesAsPairs(std::span<const std::uint8_t> text, ContextCounts* counts) {
  FrequencyTable bytes{};
  byteCountAdd(&bytes, text);
  std::copy(bytes.begin(), bytes.end(), counts->pairs.begin());
  counts->bytes = text.size();
}

}  // namespace

void hzCountWindow(std::span<const std::uint8_t> text, const HzPlanOptions& options, HzWindowFit* fit) {
  ContextCounts& counts = *fit->counts;
  std::fill(counts.pairs.begin(), counts.pairs.end(), 0);
  counts.bytes = 0;
  if (options.maxTrees <= 1) {
    countBytesAsPairs(text, &counts);
  } else {
    contextCountFrame(&counts, text);
  }
  fit->length = text.size();
}

void hzFitCounted(const HzPlanOptions& options, HzWindowFit* fit, const HzFrameModel* from) {
  const ContextCounts& counts = *fit->counts;
  ContextFitOptions fitOptions;
  fitOptions.maxTrees = options.maxTrees;
  fitOptions.seeds = options.seeds;
  // A short text's decoding table is small, and so its codes are short.
  fitOptions.codeBits = std::min(options.codeBits, contextShortTableBits(fit->length));
  fitOptions.rounds = options.rounds;
  fitOptions.entryBits = options.entryBits;
  auto own = std::make_shared<HzFrameModel>();
  // A group whose first window took one tree (bytes with no context to
  // them, or too few) leaves the others nothing to start from.
  const bool warm = from != nullptr && from->model.trees.size() > 1;
  const ContextFitResult fitted = warm ? contextFitFrom(counts, fitOptions, from->model, &own->model)
                                       : contextFit(counts, fitOptions, &own->model);
  contextPutModel(own->model, &own->stored);
  own->longest = contextLongestCode(own->model);
  fit->own = std::move(own);
  fit->ownBits = fitted.codeBits;
  fit->setUpEntries = contextSetUpEntries(fit->own->model, fit->length);
}

void hzFitWindow(std::span<const std::uint8_t> text, const HzPlanOptions& options, HzWindowFit* fit,
                 const HzFrameModel* from) {
  hzCountWindow(text, options, fit);
  hzFitCounted(options, fit, from);
}

FrequencyTable hzByteCountsOf(const HzWindowFit& fit) {
  FrequencyTable bytes{};
  const std::vector<std::uint32_t>& pairs = fit.counts->pairs;
  for (std::size_t at = 0; at < pairs.size(); ++at) bytes[at % 256] += pairs[at];
  return bytes;
}

HzFrame HzFramePlanner::choose(const HzWindowFit& fit) {
  const std::uint64_t n = fit.length;
  HzFrame frame;
  frame.length = static_cast<std::uint32_t>(n);
  // Each way's cost in bits of the file, the reader's set-up of a model of
  // its own among them.
  const auto bitsOf = [](std::uint64_t bytes) { return 8 * static_cast<double>(bytes); };
  const std::uint64_t storedBytes = hzContextFrameBytes(HzFrameKind::Stored, n, 0, 0, 0);
  const std::uint64_t ownBytes =
      hzContextFrameBytes(HzFrameKind::Own, n, fit.own->stored.size(), fit.own->longest, fit.ownBits);
  const double ownCost = bitsOf(ownBytes) + options_.entryBits * static_cast<double>(fit.setUpEntries);
  std::uint64_t previousBits = 0;
  const bool unitStarts = options_.unitWindows > 0 && windows_++ % options_.unitWindows == 0;
  if (current_ && contextCountedBits(current_->model, *fit.counts, &previousBits)) {
    const std::uint64_t previousBytes =
        hzContextFrameBytes(HzFrameKind::Previous, n, 0, current_->longest, previousBits);
    if (bitsOf(previousBytes) <= std::min(ownCost, bitsOf(storedBytes))) {
      frame.model = current_;
      frame.codeBits = previousBits;
      frame.kind = unitStarts ? HzFrameKind::Own : HzFrameKind::Previous;
      frame.bytes = unitStarts ? hzContextFrameBytes(HzFrameKind::Own, n, current_->stored.size(),
                                                     current_->longest, previousBits)
                               : previousBytes;
      return frame;
    }
  }
  if (bitsOf(storedBytes) <= ownCost) {
    frame.kind = HzFrameKind::Stored;
    frame.bytes = storedBytes;
    current_.reset();
    return frame;
  }
  frame.kind = HzFrameKind::Own;
  frame.model = fit.own;
  frame.codeBits = fit.ownBits;
  frame.bytes = ownBytes;
  current_ = fit.own;
  return frame;
}

std::vector<HzFrame> hzPlanText(std::span<const std::uint8_t> text, const HzPlanOptions& options) {
  std::vector<HzFrame> frames;
  HzFramePlanner planner(options);
  HzWindowFit fit;
  std::shared_ptr<const HzFrameModel> first;  // of the window's group
  for (std::uint64_t at = 0; at < text.size(); at += HZ_WINDOW_BYTES) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(HZ_WINDOW_BYTES, text.size() - at));
    const bool alone = hzFitsAlone(at / HZ_WINDOW_BYTES, options);
    hzFitWindow(text.subspan(static_cast<std::size_t>(at), take), options, &fit, alone ? nullptr : first.get());
    if (alone) first = fit.own;
    frames.push_back(planner.choose(fit));
  }
  return frames;
}

}  // namespace huff
