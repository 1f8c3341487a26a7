// Fitting a context model to a text: which contexts share a tree (the
// clustering), how many trees pay for themselves (K), and the trees' code
// lengths, from the counts of the pairs (context, byte) alone.
//
// Trees are priced by their entropy while the clusters are chosen, the
// bits n log2 n - sum c log2 c of their counts (a table-free logarithm),
// and exact code lengths are built only for the trees kept.  The clusters
// come from greedy merging: each context that occurs starts as a cluster of
// its own (or, with less effort, the busiest contexts do and every other
// joins the one that codes it in fewest bits), and the pair whose merging
// costs fewest bits is merged, down to one tree; K is the count along the
// way where the bits of the codes and an estimate of the model's stored
// bytes add up to least.  A few rounds then move each context to the tree
// that codes it in fewest bits.  The model of one tree, priced exactly, is
// always a candidate, so a fit never costs more than a frame of one tree;
// and where the order-1 entropy, less its bias on few counts, saves less
// than a second tree would cost (bytes drawn independently), it is taken
// without clustering anything.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "context/contextmodel.h"

namespace huff {

// The counts of the pairs of a text as frames code it: pairs[context * 256
// + byte], each part of a frame from CONTEXT_FIRST.
struct ContextCounts {
  std::vector<std::uint32_t> pairs = std::vector<std::uint32_t>(256 * 256, 0);
  std::uint64_t bytes = 0;
  // The rows (contexts) that may hold counts: a row not marked is all 0.
  // A short text's pairs lie in the rows of its few bytes, and what reads or
  // clears the counts passes over the others, so that a frame of a hundred
  // bytes costs what its bytes do, not what 65,536 counters do.  Whatever
  // writes pairs marks their rows (the counts below do).
  std::array<bool, 256> rows{};
};

// The counts all 0 again, clearing only the rows that may hold counts.
void contextCountsClear(ContextCounts* counts);

// Adds the pairs of one frame's text.
void contextCountFrame(ContextCounts* counts, std::span<const std::uint8_t> text);
// The same for a model whose source is Beside: the pairs (beside[i],
// text[i]) of a text and the one beside it, of the same size.
void contextCountBeside(ContextCounts* counts, std::span<const std::uint8_t> text,
                        std::span<const std::uint8_t> beside);

struct ContextFitOptions {
  unsigned maxTrees = 16;     // 1 to CONTEXT_TREES_MAX
  unsigned codeBits = 11;     // the longest code, up to CONTEXT_CODE_BITS_MAX
  unsigned seeds = 32;        // contexts that start as clusters of their own; 256: every one
  unsigned rounds = 2;        // of moving contexts to their best tree
  // What a frame's decoder pays to set up the tables of a model, priced in
  // bits of the file for each table entry (contextSetUpEntries): 0 for the
  // smallest file, more where fewer trees decode faster.
  double entryBits = 0;
  // What the counts' contexts are, which the model fitted names.
  ContextSource source = ContextSource::PreviousByte;
};

// The entries of the decoding tables of a model, which a decoder fills
// when it sets up for it: what a frame that brings a model of its own
// costs its reader beyond its bytes.
std::size_t contextSetUpEntries(const ContextModel& model, std::size_t textBytes = SIZE_MAX);

struct ContextFitResult {
  std::uint64_t codeBits = 0;  // exact, of the counts with the model
  std::size_t modelBytes = 0;  // as contextPutModel stores it
};

// The model for counts of a text that has bytes (counts->bytes > 0).
ContextFitResult contextFit(const ContextCounts& counts, const ContextFitOptions& options, ContextModel* model);
// The same, from the clustering of another model rather than from each
// context alone: each context it maps keeps its tree and the others join
// the tree that codes them in fewest bits; then the rounds of moves, the
// exact lengths, and the model of one tree as the candidate to beat.  A
// fraction of a fit's work, for text whose statistics are those of the text
// the model was fitted to, or near them (options.maxTrees and seeds are not
// looked at: the trees are at most the model's).
ContextFitResult contextFitFrom(const ContextCounts& counts, const ContextFitOptions& options, const ContextModel& from,
                                ContextModel* model);

// The exact code bits of counts with a model: false when a pair counted
// has no code in the tree of its context, so that a frame can take the
// model of the frame before only where that model codes it.
bool contextCountedBits(const ContextModel& model, const ContextCounts& counts, std::uint64_t* bits);

// n log2 n - sum c log2 c of counts: the bits of an ideal code for them.
double contextEntropyBits(std::span<const std::uint32_t, 256> counts);

}  // namespace huff
