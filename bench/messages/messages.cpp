// Speed of the library face on short messages, as a user of a static Huffman
// coder sees it: one tree fitted to the text, then encode and decode of many
// messages cut from it, each a call of its own.  The large buffer beside them
// is the figure that short messages are measured against, and a large text
// given to the Encoder and Decoder in pieces stands beside it; the cost of
// fitting a tree, with and without a limit on its code lengths, too.
//
//   huff_messages_bench [benchmark flags] [TEXT]
//
// TEXT defaults to $HUFF_CORPUS; without it the messages are cut from
// generated English-like text (support/bench_text.h).  Each iteration codes the next of a set of consecutive
// messages, so that no one message stays hot in the cache.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "huff/huff.h"
#include "bench/support/bench_text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t MESSAGES = 1024;
constexpr std::size_t GENERATED_BYTES = std::size_t{16} << 20;

Bytes timedText;

const Bytes& text() { return timedText; }

const huff::Tree& tree() {
  static const huff::Tree fitted = huff::Tree::fromText(text());
  return fitted;
}

std::vector<Bytes> messages(std::size_t size) {
  std::vector<Bytes> cut;
  const std::size_t count = std::min(MESSAGES, text().size() / size);
  for (std::size_t k = 0; k < count; ++k) {
    const auto from = text().begin() + static_cast<std::ptrdiff_t>(k * size);
    cut.emplace_back(from, from + static_cast<std::ptrdiff_t>(size));
  }
  return cut;
}

std::vector<Bytes> packedMessages(std::size_t size) {
  std::vector<Bytes> packed;
  for (const Bytes& message : messages(size)) packed.push_back(huff::encode(message, tree()));
  return packed;
}

void BM_Encode(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const std::vector<Bytes> cut = messages(size);
  std::size_t next = 0;
  for (auto _ : state) {
    Bytes packed = huff::encode(cut[next], tree());
    benchmark::DoNotOptimize(packed.data());
    if (++next == cut.size()) next = 0;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_Decode(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const std::vector<Bytes> packed = packedMessages(size);
  std::size_t next = 0;
  for (auto _ : state) {
    Bytes message = huff::decode(packed[next], tree());
    benchmark::DoNotOptimize(message.data());
    if (++next == packed.size()) next = 0;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Into one buffer that the caller keeps, sized once by the bound.
void BM_EncodeTo(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const std::vector<Bytes> cut = messages(size);
  Bytes out(huff::encodedSizeBound(size, tree()));
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(huff::encodeTo(cut[next], tree(), out));
    if (++next == cut.size()) next = 0;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_DecodeTo(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const std::vector<Bytes> packed = packedMessages(size);
  Bytes out(size);
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(huff::decodeTo(packed[next], tree(), out));
    if (++next == packed.size()) next = 0;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// A text of STREAM_BYTES given to an Encoder, or its packed form to a
// Decoder, in pieces of range(0) bytes: what coding as the data comes costs
// beside coding it whole (BM_Encode and BM_Decode of 1 MiB).
constexpr std::size_t STREAM_BYTES = std::size_t{1} << 20;

template <class Coder>
void codeInPieces(benchmark::State& state, const Bytes& input, std::size_t textBytes) {
  const std::size_t piece = static_cast<std::size_t>(state.range(0));
  Coder coder(tree());
  for (auto _ : state) {
    std::size_t produced = 0;
    for (std::size_t at = 0; at < input.size(); at += piece) {
      produced += coder.update(std::span(input).subspan(at, std::min(piece, input.size() - at))).size();
    }
    produced += coder.finish().size();
    benchmark::DoNotOptimize(produced);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * textBytes));
}

void BM_EncoderInPieces(benchmark::State& state) {
  const Bytes whole = messages(STREAM_BYTES).front();
  codeInPieces<huff::Encoder>(state, whole, whole.size());
}

void BM_DecoderInPieces(benchmark::State& state) {
  const Bytes whole = messages(STREAM_BYTES).front();
  codeInPieces<huff::Decoder>(state, huff::encode(whole, tree()), whole.size());
}

std::array<std::uint64_t, 256> textCounts() {
  std::array<std::uint64_t, 256> counts{};
  for (const std::uint8_t byte : text()) ++counts[byte];
  return counts;
}

// What fitting a tree to counts costs: generate mode's tree, and the tree with
// codes of at most range(0) bits.  Both include the coding tables.
void BM_TreeFromCounts(benchmark::State& state) {
  const std::array<std::uint64_t, 256> counts = textCounts();
  for (auto _ : state) benchmark::DoNotOptimize(huff::Tree::fromCounts(counts));
}

void BM_TreeFromCountsLimited(benchmark::State& state) {
  const std::array<std::uint64_t, 256> counts = textCounts();
  const huff::TreeOptions options{.maxCodeLength = static_cast<int>(state.range(0))};
  for (auto _ : state) benchmark::DoNotOptimize(huff::Tree::fromCounts(counts, options));
}

void messageSizes(benchmark::internal::Benchmark* benchmark) {
  for (const std::int64_t size : {16, 64, 256, 4096, 1 << 20}) benchmark->Arg(size);
}

BENCHMARK(BM_Encode)->Apply(messageSizes);
BENCHMARK(BM_Decode)->Apply(messageSizes);
BENCHMARK(BM_EncodeTo)->Apply(messageSizes);
BENCHMARK(BM_DecodeTo)->Apply(messageSizes);
BENCHMARK(BM_EncoderInPieces)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(BM_DecoderInPieces)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(BM_TreeFromCounts);
BENCHMARK(BM_TreeFromCountsLimited)->Arg(8)->Arg(12)->Arg(16)->Arg(24)->Arg(64)->Arg(255);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  auto chosen = benchtext::chosenText(argc, argv, GENERATED_BYTES, "huff_messages_bench");
  if (!chosen) return 1;
  timedText = std::move(*chosen);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
