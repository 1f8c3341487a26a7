// What frames of context models would pack a file into, and what choosing
// them costs: the prototype of a planner's choice for each frame between
// the model of the frame before and a model fitted to its own text.
//
//   context_sizes FILE FRAME_BYTES MAX_TREES SEEDS [CODE_BITS [ENTRY_BITS]]
//
// The file is cut into frames of FRAME_BYTES.  Each frame's pairs are
// counted and a model of at most MAX_TREES trees is fitted to them (SEEDS
// contexts start as clusters of their own, 256 for all); the frame takes
// that model, or the model of the frame before where that codes it in
// fewer bits than the new model, its stored bytes and ENTRY_BITS (default
// 0) for each entry of its decoding tables.  Prints the size as
// the streams' bytes, the stored models and FRAME_HEADER bytes a frame,
// against the file, and the seconds the counting and fitting took, beside
// the seconds coding took.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "context/contextencode.h"
#include "context/contextfit.h"
#include "context/contextstore.h"

using namespace huff;

namespace {

// A frame's header about: its kind, its length and the streams' bit counts.
constexpr std::size_t FRAME_HEADER = 12;
constexpr std::size_t MEMBER_HEADER = 18;

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: context_sizes FILE FRAME_BYTES MAX_TREES SEEDS [CODE_BITS [ENTRY_BITS]]\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto frameBytes = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10));
  ContextFitOptions options;
  options.maxTrees = static_cast<unsigned>(std::atoi(argv[3]));
  options.seeds = static_cast<unsigned>(std::atoi(argv[4]));
  if (argc > 5) options.codeBits = static_cast<unsigned>(std::atoi(argv[5]));
  if (argc > 6) options.entryBits = std::atof(argv[6]);

  auto counts = std::make_unique<ContextCounts>();
  ContextModel before;
  bool haveBefore = false;
  auto encoder = std::make_unique<ContextEncoder>();
  std::vector<std::uint8_t> out(contextEncodeBound(frameBytes));
  std::uint64_t total = MEMBER_HEADER;
  std::size_t models = 0;
  std::size_t trees = 0;
  std::size_t frames = 0;
  double planning = 0;
  double coding = 0;
  for (std::size_t at = 0; at < text.size(); at += frameBytes) {
    const std::span<const std::uint8_t> frame = std::span(text).subspan(at, std::min(frameBytes, text.size() - at));
    auto start = std::chrono::steady_clock::now();
    std::fill(counts->pairs.begin(), counts->pairs.end(), 0);
    counts->bytes = 0;
    contextCountFrame(counts.get(), frame);
    ContextModel model;
    const ContextFitResult own = contextFit(*counts, options, &model);
    bool reuse = false;
    std::uint64_t beforeBits = 0;
    if (haveBefore && contextCountedBits(before, *counts, &beforeBits)) {
      const double ownCost = static_cast<double>(own.codeBits + 8 * own.modelBytes) +
                             options.entryBits * static_cast<double>(contextSetUpEntries(model));
      reuse = static_cast<double>(beforeBits) <= ownCost;
    }
    if (!reuse) {
      before = model;
      haveBefore = true;
      total += own.modelBytes;
      ++models;
      trees += model.trees.size();
    }
    planning += since(start);
    start = std::chrono::steady_clock::now();
    contextEncoderInit(encoder.get(), before);
    ContextBits bits{};
    const ContextEncodeResult coded = contextEncode(encoder.get(), frame, out, &bits);
    coding += since(start);
    if (!coded.complete) {
      std::fprintf(stderr, "a frame did not code\n");
      return 1;
    }
    total += coded.produced + FRAME_HEADER;
    ++frames;
  }
  std::printf("%s: %zu bytes, frames of %zu, at most %u trees, %u seeds, %u bits, %.2f a table entry: %llu bytes, "
              "%.2f%%; %zu frames, %zu models, %.1f trees a model; planning %.3f s, coding %.3f s\n",
              argv[1], text.size(), frameBytes, options.maxTrees, options.seeds, options.codeBits, options.entryBits,
              static_cast<unsigned long long>(total), 100.0 * static_cast<double>(total) / static_cast<double>(text.size()),
              frames, models, models > 0 ? static_cast<double>(trees) / static_cast<double>(models) : 0.0, planning, coding);
  return 0;
}
