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
  std::copy(bytes.begin(), bytes.end(), counts->pairs.begin() + std::ptrdiff_t{CONTEXT_FIRST} * 256);
  counts->rows[CONTEXT_FIRST] = true;
  counts->bytes = text.size();
}

}  // namespace

void hzCountWindow(std::span<const std::uint8_t> text, const HzPlanOptions& options, HzWindowFit* fit,
                   std::span<const std::uint8_t> beside) {
  ContextCounts& counts = *fit->counts;
  contextCountsClear(&counts);
  if (options.maxTrees <= 1) {
    countBytesAsPairs(text, &counts);
  } else {
    contextCountFrame(&counts, text);
  }
  fit->length = text.size();
  fit->beside = options.maxTrees > 1 && !beside.empty() && beside.size() == text.size();
  if (fit->beside) {
    if (!fit->besideCounts) fit->besideCounts = std::make_unique<ContextCounts>();
    ContextCounts& pairs = *fit->besideCounts;
    contextCountsClear(&pairs);
    contextCountBeside(&pairs, text, beside);
  }
}

namespace {

// A model fitted to the counts of a window's pairs of one source, stored,
// and what its frame costs in bits of the file with the reader's set-up.
struct FittedModel {
  std::shared_ptr<HzFrameModel> model;
  std::uint64_t codeBits = 0;
  std::size_t setUpEntries = 0;
  double cost = 0;
};

FittedModel fitOf(const ContextCounts& counts, ContextSource source, const HzPlanOptions& options,
                  std::uint64_t length, const HzFrameModel* from) {
  ContextFitOptions fitOptions;
  fitOptions.maxTrees = options.maxTrees;
  fitOptions.seeds = options.seeds;
  // A short text's decoding table is small, and so its codes are short.
  fitOptions.codeBits = std::min(options.codeBits, contextShortTableBits(length));
  fitOptions.rounds = options.rounds;
  fitOptions.entryBits = options.entryBits;
  fitOptions.source = source;
  // The plane above's bytes share their trees by a few of their high bits,
  // which a quarter of the seeds finds: on weights in bf16 and f32, 4 to 32
  // seeds gave the same bytes but for 88 of 11 MB, and 8 took 7% less time
  // to pack than 32.
  if (source == ContextSource::Beside) fitOptions.seeds = std::max(2u, fitOptions.seeds / 4);
  auto own = std::make_shared<HzFrameModel>();
  // A group whose first window took one tree (bytes with no context to
  // them, or too few) leaves the others nothing to start from.
  const bool warm = from != nullptr && from->model.trees.size() > 1 && from->model.source == source;
  const ContextFitResult fitted = warm ? contextFitFrom(counts, fitOptions, from->model, &own->model)
                                       : contextFit(counts, fitOptions, &own->model);
  contextPutModel(own->model, &own->stored);
  own->longest = contextLongestCode(own->model);
  FittedModel made;
  made.codeBits = fitted.codeBits;
  made.setUpEntries = contextSetUpEntries(own->model, length);
  made.cost = 8 * static_cast<double>(hzContextFrameBytes(HzFrameKind::Own, length, own->stored.size(), own->longest,
                                                           fitted.codeBits)) +
              options.entryBits * static_cast<double>(made.setUpEntries);
  made.model = std::move(own);
  return made;
}

}  // namespace

void hzFitCounted(const HzPlanOptions& options, HzWindowFit* fit, const HzFrameModel* from) {
  FittedModel chosen = fitOf(*fit->counts, ContextSource::PreviousByte, options, fit->length, from);
  fit->own = std::move(chosen.model);
  fit->ownBits = chosen.codeBits;
  fit->setUpEntries = chosen.setUpEntries;
  fit->ownCost = chosen.cost;
  fit->besideModel.reset();
}

void hzFitBeside(const HzPlanOptions& options, HzWindowFit* fit, const HzFrameModel* from) {
  if (!fit->beside) return;
  FittedModel above = fitOf(*fit->besideCounts, ContextSource::Beside, options, fit->length, from);
  fit->besideModel = above.model;
  // A model of one tree has no use for the plane above, and would only
  // make its reader wait for it.
  if (above.model->model.trees.size() < 2 || !(above.cost < fit->ownCost)) return;
  fit->own = std::move(above.model);
  fit->ownBits = above.codeBits;
  fit->setUpEntries = above.setUpEntries;
  fit->ownCost = above.cost;
}

const ContextCounts* hzCountsOf(const HzWindowFit& fit, ContextSource source) {
  if (source == ContextSource::PreviousByte) return fit.counts.get();
  return fit.beside ? fit.besideCounts.get() : nullptr;
}

void hzFitWindow(std::span<const std::uint8_t> text, const HzPlanOptions& options, HzWindowFit* fit,
                 const HzFrameModel* from, std::span<const std::uint8_t> beside) {
  hzCountWindow(text, options, fit, beside);
  hzFitCounted(options, fit, from);
  hzFitBeside(options, fit);
}

FrequencyTable hzByteCountsOf(const HzWindowFit& fit) {
  FrequencyTable bytes{};
  const ContextCounts& counts = *fit.counts;
  for (std::size_t context = 0; context < 256; ++context) {
    if (!counts.rows[context]) continue;
    for (std::size_t byte = 0; byte < 256; ++byte) bytes[byte] += counts.pairs[context * 256 + byte];
  }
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
  const ContextCounts* previousCounts = current_ ? hzCountsOf(fit, current_->model.source) : nullptr;
  if (previousCounts != nullptr && contextCountedBits(current_->model, *previousCounts, &previousBits)) {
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
