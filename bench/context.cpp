// Context models in memory on one thread, on the text huff_bench times
// (HUFF_CORPUS): the text cut into frames, each coded with a model of at
// most `trees` trees.
//
//   BM_ContextDecode/trees:K/frame:F/shared:S
//       every frame decoded as a frame reader would.  shared:0: each frame
//       has a model fitted to its own text, whose decoder is set up in the
//       timing for every frame (what a frame of its own trees costs);
//       shared:1: one model fitted to the whole text, set up once, as frames
//       that take the model of the frame before; shared:2: each frame takes
//       the model of the frame before where that codes it in fewer bits than
//       a model of its own with its stored bytes and a bit for each entry of
//       its decoding tables (ENTRY_BITS), as a planner chooses, and a decoder
//       is set up for each model.  The label gives the size of the
//       streams and the stored models as a share of the text.
//   BM_ContextEncode/...            the same frames coded, the encoder set
//                                   up for every model
//   BM_ContextPlan/trees:K/frame:F/seeds:N
//       what a planner pays for a frame's model: its pairs counted and the
//       model fitted (N contexts start as clusters of their own; 256: all)
//   BM_ContextDecoderSetUp/trees:K  the decoder of one 128 KiB frame's model
//   BM_HzPlan/level:L               huffz's planner at level L on the whole
//                                   text (hz/plan.h): every window counted,
//                                   fitted and its frame chosen, nothing coded
//   BM_HzCode/level:L               the frames it chose, coded
//
// huff0's decoders on the same text, in blocks of 128 KiB, are
// BM_Huff0Decode4X in frames.cpp: run both in one filter, as
// docs/performance.md does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_text.h"
#include "context/contextdecode.h"
#include "context/contextencode.h"
#include "context/contextfit.h"
#include "context/contextstore.h"
#include "hz/levels.h"
#include "hz/plan.h"

using namespace huff;

namespace {

using benchtext::Bytes;

// A model for the frames of frameBytes that text is cut into, each counted
// from its own parts' first bytes on.
ContextModel fitModel(std::span<const std::uint8_t> text, unsigned trees, std::size_t frameBytes, unsigned seeds = 32) {
  auto counts = std::make_unique<ContextCounts>();
  for (std::size_t at = 0; at < text.size(); at += frameBytes) {
    contextCountFrame(counts.get(), text.subspan(at, std::min(frameBytes, text.size() - at)));
  }
  ContextModel model;
  ContextFitOptions options;
  options.maxTrees = trees;
  options.seeds = seeds;
  contextFit(*counts, options, &model);
  return model;
}

// What the planner of shared:2 prices a table entry at, in bits.
constexpr double ENTRY_BITS = 1.0;

struct Frame {
  std::span<const std::uint8_t> text;
  bool ownModel = false;
  ContextModel model;  // of its own (shared:0, and shared:2 where ownModel)
  Bytes streams;       // padded for the decoder
  ContextBits bits{};
};

struct Frames {
  std::vector<Frame> frames;
  ContextModel shared;
  std::size_t bytes = 0;  // of the streams and the stored models
};

Frames codedFrames(const Bytes& text, std::size_t frameBytes, unsigned trees, int sharing) {
  const bool shared = sharing == 1;
  Frames coded;
  if (shared) {
    coded.shared = fitModel(text, trees, frameBytes);
    coded.bytes += contextModelBytes(coded.shared);
  }
  ContextEncoder encoder;
  if (shared) contextEncoderInit(&encoder, coded.shared);
  for (std::size_t at = 0; at < text.size(); at += frameBytes) {
    Frame frame;
    frame.text = std::span(text).subspan(at, std::min(frameBytes, text.size() - at));
    if (sharing == 0 || (sharing == 2 && coded.frames.empty())) {
      frame.model = fitModel(frame.text, trees, frameBytes);
      frame.ownModel = true;
    } else if (sharing == 2) {
      auto counts = std::make_unique<ContextCounts>();
      contextCountFrame(counts.get(), frame.text);
      ContextFitOptions options;
      options.maxTrees = trees;
      options.entryBits = ENTRY_BITS;
      ContextModel own;
      const ContextFitResult fit = contextFit(*counts, options, &own);
      const ContextModel& before = coded.shared;
      const double ownCost = static_cast<double>(fit.codeBits + 8 * fit.modelBytes) +
                             ENTRY_BITS * static_cast<double>(contextSetUpEntries(own));
      std::uint64_t beforeBits = 0;
      frame.ownModel = !contextCountedBits(before, *counts, &beforeBits) || static_cast<double>(beforeBits) > ownCost;
      if (frame.ownModel) frame.model = std::move(own);
    }
    if (frame.ownModel) {
      contextEncoderInit(&encoder, frame.model);
      coded.bytes += contextModelBytes(frame.model);
      if (sharing == 2) coded.shared = frame.model;
    }
    frame.streams.resize(contextEncodeBound(frame.text.size()) + CONTEXT_DECODE_PAD);
    const ContextEncodeResult result = contextEncode(&encoder, frame.text, frame.streams, &frame.bits);
    if (!result.complete) std::fprintf(stderr, "a frame did not code\n");
    std::fill(frame.streams.begin() + static_cast<std::ptrdiff_t>(result.produced), frame.streams.end(), 0);
    frame.streams.resize(result.produced + CONTEXT_DECODE_PAD);
    coded.bytes += result.produced;
    coded.frames.push_back(std::move(frame));
  }
  return coded;
}

std::string shareLabel(std::size_t bytes, std::size_t of) {
  char label[64];
  std::snprintf(label, sizeof label, "%.2f%% of the text", 100.0 * static_cast<double>(bytes) / static_cast<double>(of));
  return label;
}

void BM_ContextDecode(benchmark::State& state) {
  const Bytes& text = benchtext::text();
  const auto trees = static_cast<unsigned>(state.range(0));
  const auto frameBytes = static_cast<std::size_t>(state.range(1));
  const int sharing = static_cast<int>(state.range(2));
  const Frames coded = codedFrames(text, frameBytes, trees, sharing);
  auto decoder = std::make_unique<ContextDecoder>();
  if (sharing == 1) contextDecoderInit(decoder.get(), coded.shared);
  Bytes out(frameBytes);
  std::size_t models = 0;
  for (const Frame& frame : coded.frames) models += frame.ownModel ? 1 : 0;
  for (auto _ : state) {
    for (const Frame& frame : coded.frames) {
      if (frame.ownModel) contextDecoderInit(decoder.get(), frame.model);
      if (!contextDecode(decoder.get(), frame.streams, frame.bits, std::span(out).first(frame.text.size()))) {
        state.SkipWithError("a frame did not decode");
      }
    }
    benchmark::ClobberMemory();
  }
  benchtext::setBytes(state, text.size());
  state.SetLabel(shareLabel(coded.bytes, text.size()) + ", " + std::to_string(models) + " models for " +
                 std::to_string(coded.frames.size()) + " frames");
}

void BM_ContextEncode(benchmark::State& state) {
  const Bytes& text = benchtext::text();
  const auto trees = static_cast<unsigned>(state.range(0));
  const auto frameBytes = static_cast<std::size_t>(state.range(1));
  const int sharing = static_cast<int>(state.range(2));
  const Frames coded = codedFrames(text, frameBytes, trees, sharing);
  auto encoder = std::make_unique<ContextEncoder>();
  if (sharing == 1) contextEncoderInit(encoder.get(), coded.shared);
  Bytes out(contextEncodeBound(frameBytes));
  for (auto _ : state) {
    for (const Frame& frame : coded.frames) {
      if (frame.ownModel) contextEncoderInit(encoder.get(), frame.model);
      ContextBits bits{};
      if (!contextEncode(encoder.get(), frame.text, out, &bits).complete) state.SkipWithError("a frame did not code");
    }
    benchmark::ClobberMemory();
  }
  benchtext::setBytes(state, text.size());
}

void codingArgs(benchmark::internal::Benchmark* benchmark) {
  for (const std::int64_t trees : {1, 4, 16, 64}) {
    for (const std::int64_t frame : {std::int64_t{16} << 10, std::int64_t{128} << 10, std::int64_t{1} << 20}) {
      for (const std::int64_t shared : {0, 1, 2}) benchmark->Args({trees, frame, shared});
    }
  }
  benchmark->ArgNames({"trees", "frame", "shared"})->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ContextDecode)->Apply(codingArgs);
BENCHMARK(BM_ContextEncode)->Apply(codingArgs);

void BM_ContextPlan(benchmark::State& state) {
  const Bytes& text = benchtext::text();
  const auto trees = static_cast<unsigned>(state.range(0));
  const auto frameBytes = static_cast<std::size_t>(state.range(1));
  const auto seeds = static_cast<unsigned>(state.range(2));
  auto counts = std::make_unique<ContextCounts>();
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (std::size_t at = 0; at < text.size(); at += frameBytes) {
      const std::span<const std::uint8_t> frame = std::span(text).subspan(at, std::min(frameBytes, text.size() - at));
      contextCountsClear(counts.get());
      contextCountFrame(counts.get(), frame);
      ContextModel model;
      ContextFitOptions options;
      options.maxTrees = trees;
      options.seeds = seeds;
      const ContextFitResult fit = contextFit(*counts, options, &model);
      bytes += (fit.codeBits + 7) / 8 + fit.modelBytes;
    }
  }
  benchtext::setBytes(state, text.size());
  state.SetLabel(shareLabel(bytes, text.size()));
}
BENCHMARK(BM_ContextPlan)
    ->ArgsProduct({{1, 4, 16, 64}, {std::int64_t{128} << 10, std::int64_t{1} << 20}, {32, 256}})
    ->ArgNames({"trees", "frame", "seeds"})
    ->Unit(benchmark::kMillisecond);

void BM_ContextDecoderSetUp(benchmark::State& state) {
  const Bytes& text = benchtext::text();
  const ContextModel model =
      fitModel(std::span(text).first(std::min<std::size_t>(text.size(), 128 << 10)), static_cast<unsigned>(state.range(0)),
               128 << 10);
  auto decoder = std::make_unique<ContextDecoder>();
  for (auto _ : state) {
    contextDecoderInit(decoder.get(), model);
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(model.trees.size()) + " trees of " + std::to_string(contextTableBits(model)) + " bits");
}
BENCHMARK(BM_ContextDecoderSetUp)->ArgName("trees")->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_HzPlan(benchmark::State& state) {
  const Bytes& text = benchtext::text();
  const HzPlanOptions options = hzPlanOptionsOf(static_cast<int>(state.range(0)));
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const HzFrame& frame : hzPlanText(text, options)) bytes += frame.bytes;
    benchmark::DoNotOptimize(bytes);
  }
  benchtext::setBytes(state, text.size());
  state.SetLabel(shareLabel(bytes, text.size()));
}
BENCHMARK(BM_HzPlan)->ArgName("level")->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);

void BM_HzCode(benchmark::State& state) {
  const Bytes& text = benchtext::text();
  const std::vector<HzFrame> frames = hzPlanText(text, hzPlanOptionsOf(static_cast<int>(state.range(0))));
  auto encoder = std::make_unique<ContextEncoder>();
  Bytes out(contextEncodeBound(HZ_WINDOW_BYTES));
  const HzFrameModel* model = nullptr;
  for (auto _ : state) {
    std::size_t at = 0;
    model = nullptr;
    for (const HzFrame& frame : frames) {
      const std::span<const std::uint8_t> window = std::span(text).subspan(at, frame.length);
      at += frame.length;
      if (frame.kind == HzFrameKind::Stored) {
        std::copy(window.begin(), window.end(), out.begin());
        continue;
      }
      if (model != frame.model.get()) {
        contextEncoderInit(encoder.get(), frame.model->model);
        model = frame.model.get();
      }
      ContextBits bits{};
      if (!contextEncode(encoder.get(), window, out, &bits).complete) state.SkipWithError("a frame did not code");
    }
  }
  benchtext::setBytes(state, text.size());
}
BENCHMARK(BM_HzCode)->ArgName("level")->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);

}  // namespace
