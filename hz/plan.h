// Choosing the frames of an .hz file: what each window of the text is coded
// with, from the counts of its pairs (context, byte) alone, so that every
// frame's size is known to the byte before it is coded.
//
// The text is planned a window of HZ_WINDOW_BYTES at a time, and each window
// is a frame.  A window's counts are those of its pairs as the frame codes
// them (each of its streams from context 0; context/contextfit.h), and a
// model is fitted to them: how many trees, which contexts share one, and
// their code lengths, as hard as the level says (HzPlanOptions).  The frame
// then takes the cheapest of that model of its own (stored in its header),
// the model of the frame before (where that codes every pair of it), or its
// text stored as it is, by the exact bytes of each as hz/frame.h writes it,
// a model of its own also paying for the tables its reader fills.  A model
// is fitted to every window, so a text whose statistics drift is followed
// as closely as a frame, and one whose statistics hold keeps the model
// before where a new one would not pay for its bytes.
//
// A window of a plane of values past the first may also take its contexts
// from the plane above (the same values' bytes, context/contextmodel.h's
// Beside): its pairs are counted both ways, a model fitted to each, and the
// one whose frame costs less is its own (the byte before where they tie).
// The fits to the plane above are grouped by plane as a text's windows are
// (hz/pack.h counts the groups in blocks); those to the byte before are each
// a window's own, as planes alternate.
//
// What a window says of itself (hzFitWindow) does not depend on the windows
// before it but for the first of its group, whose clustering the others
// start from: a group's first window is fitted from its own contexts, and
// then the others side by side; only the choice (HzFramePlanner::choose) is
// made in order, and it is cheap.  The groups are fixed, so the frames are
// the same whatever the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "context/contextfit.h"
#include "context/contextmodel.h"
#include "huffman/build.h"
#include "hz/frame.h"

namespace huff {

// The text of a window, and so of a frame at most.
inline constexpr std::uint64_t HZ_WINDOW_BYTES = HZ_FRAME_BYTES;

// A level's parameters (hz/levels.h).  The frames depend on them.
struct HzPlanOptions {
  unsigned maxTrees = 16;  // 1 to CONTEXT_TREES_MAX; 1 counts bytes alone, which is faster
  unsigned seeds = 32;     // contexts that start as clusters of their own (contextfit.h)
  unsigned codeBits = 11;  // the longest code
  unsigned rounds = 2;     // of moving contexts to their best tree
  // What a reader's set-up of a model's tables is worth in bits of the
  // file, for each entry (contextSetUpEntries).
  double entryBits = 1;
  // The windows of a group: its first is fitted from its own contexts, the
  // others from the first one's clustering (contextFitFrom), a fraction of
  // the work, unless the first took one tree.  1: every window from its own.
  unsigned groupWindows = 1;
  // Where a reader may begin (a seek unit): every so many windows, the
  // frame needs nothing before it, and one that would take the model before
  // stores that model again, with the same streams.  0: nowhere but the start.
  unsigned unitWindows = 0;
  // Whether the planes of values past the first are also fitted with their
  // contexts from the plane above (a second count and fit of each such
  // plane, for a few tenths of a percent on floats): the levels that trade
  // time for size.
  bool planeAbove = false;
  friend bool operator==(const HzPlanOptions&, const HzPlanOptions&) = default;
};

// A model as the frames share it: the model and its stored form.
struct HzFrameModel {
  ContextModel model;
  std::vector<std::uint8_t> stored;
  unsigned longest = 0;  // its longest code, which the frame's counts take their width from
};

// What a window's text says of itself: its counts and the model fitted to
// them, with what that model costs.  Made once and filled again for each
// window (the counts take 256 KiB).
struct HzWindowFit {
  std::uint64_t length = 0;
  std::unique_ptr<ContextCounts> counts = std::make_unique<ContextCounts>();
  // Where the window has a text beside (the plane above): the pairs of each
  // byte and the byte beside it.
  bool beside = false;
  std::unique_ptr<ContextCounts> besideCounts;
  std::shared_ptr<HzFrameModel> own;  // fitted to it
  std::uint64_t ownBits = 0;          // the code bits of its streams with its own model
  std::size_t setUpEntries = 0;       // of its own model's decoding tables
  double ownCost = 0;                 // its frame's bits with its own model, the reader's set-up priced in
  // The model fitted to the pairs with the plane above, whether or not it is
  // its own, for the windows of the same plane after it to start from.
  std::shared_ptr<const HzFrameModel> besideModel;
};

// Counts the pairs of text (at most HZ_WINDOW_BYTES, and not empty), and
// fits a model to the counts: from its own contexts, or from the clustering
// of the model fitted to the first window of its group (from).  beside, of
// text's size where given, is the text beside it, whose bytes may be the
// contexts (not for a level of one tree, which has no use for contexts).
void hzCountWindow(std::span<const std::uint8_t> text, const HzPlanOptions& options, HzWindowFit* fit,
                   std::span<const std::uint8_t> beside = {});
void hzFitCounted(const HzPlanOptions& options, HzWindowFit* fit, const HzFrameModel* from = nullptr);
// After hzFitCounted, for a window with a text beside: a model fitted to its
// pairs with the plane above, from its own contexts or from the clustering
// of from's (the model fitted so of the first window of its group in the
// same plane), kept as its own where its frame costs less.
void hzFitBeside(const HzPlanOptions& options, HzWindowFit* fit, const HzFrameModel* from = nullptr);
// The three.
void hzFitWindow(std::span<const std::uint8_t> text, const HzPlanOptions& options, HzWindowFit* fit,
                 const HzFrameModel* from = nullptr, std::span<const std::uint8_t> beside = {});
// Whether the window at index (of the text, from 0) is fitted from its own contexts.
constexpr bool hzFitsAlone(std::uint64_t window, const HzPlanOptions& options) {
  return options.groupWindows <= 1 || window % options.groupWindows == 0;
}

// The counts of a window's pairs whose contexts come from source: none
// where the window has no text beside.
const ContextCounts* hzCountsOf(const HzWindowFit& fit, ContextSource source);

// The byte counts of a window's text, from its pairs.
FrequencyTable hzByteCountsOf(const HzWindowFit& fit);

// A frame as planned: its kind and, but for a stored one, the model it codes
// with and the bits of its streams in all, which say its exact bytes.
struct HzFrame {
  std::uint32_t length = 0;
  HzFrameKind kind = HzFrameKind::Own;
  std::shared_ptr<const HzFrameModel> model;  // Own and Previous
  std::uint64_t codeBits = 0;                 // Own and Previous
  std::uint64_t bytes = 0;                    // of the whole frame (hzContextFrameBytes)
};

// The choice of each window's frame, in the order of the text.
class HzFramePlanner {
 public:
  explicit HzFramePlanner(const HzPlanOptions& options) : options_(options) {}

  // The frame of the window after the last one chosen.  Ties go to the
  // model before, whose tables a reader has, then to the stored text.
  HzFrame choose(const HzWindowFit& fit);

 private:
  HzPlanOptions options_;
  std::shared_ptr<const HzFrameModel> current_;  // of the last frame, none after a stored one
  std::uint64_t windows_ = 0;                    // chosen so far
};

// The frames of a whole text, planned a window at a time on one thread: what
// packing it writes, for the size it comes to.
std::vector<HzFrame> hzPlanText(std::span<const std::uint8_t> text, const HzPlanOptions& options);

}  // namespace huff
