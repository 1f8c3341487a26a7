// Speed of .hz in memory (huff::hz), beside encode and decode of the same
// bytes: what the container costs a caller, its header, its two readings of
// the text and its checks, on a message and on a large buffer, with each
// choice of trees and with more threads.
//
//   huff_hz_bench [benchmark flags] [TEXT]
//
// TEXT defaults to $HUFF_CORPUS, else generated English-like text
// (support/bench_text.h).  Sizes are the first bytes of the text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "bench/support/bench_text.h"
#include "huff/huff.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes timedText;

Bytes head(std::size_t size) {
  return Bytes(timedText.begin(), timedText.begin() + static_cast<std::ptrdiff_t>(std::min(size, timedText.size())));
}

// range(0): the size; range(1): the trees; range(2): the threads.
huff::hz::CompressOptions optionsOf(const benchmark::State& state) {
  return {.trees = static_cast<huff::hz::Trees>(state.range(1)), .threads = static_cast<unsigned>(state.range(2))};
}

void BM_HzCompress(benchmark::State& state) {
  const Bytes text = head(static_cast<std::size_t>(state.range(0)));
  const huff::hz::CompressOptions options = optionsOf(state);
  for (auto _ : state) benchmark::DoNotOptimize(huff::hz::compress(text, options));
  benchtext::setBytes(state, text.size());
}

void BM_HzDecompress(benchmark::State& state) {
  const Bytes text = head(static_cast<std::size_t>(state.range(0)));
  const Bytes packed = huff::hz::compress(text, optionsOf(state));
  const huff::hz::DecompressOptions options{.threads = static_cast<unsigned>(state.range(2))};
  for (auto _ : state) benchmark::DoNotOptimize(huff::hz::decompress(packed, options));
  benchtext::setBytes(state, text.size());
}

// The same bytes with one tree that the caller keeps: no header, no check.
void BM_Encode(benchmark::State& state) {
  const Bytes text = head(static_cast<std::size_t>(state.range(0)));
  const huff::Tree tree = huff::Tree::fromText(text);
  for (auto _ : state) benchmark::DoNotOptimize(huff::encode(text, tree));
  benchtext::setBytes(state, text.size());
}

void BM_Decode(benchmark::State& state) {
  const Bytes text = head(static_cast<std::size_t>(state.range(0)));
  const huff::Tree tree = huff::Tree::fromText(text);
  const Bytes packed = huff::encode(text, tree);
  for (auto _ : state) benchmark::DoNotOptimize(huff::decode(packed, tree));
  benchtext::setBytes(state, text.size());
}

constexpr std::int64_t FRAMES = static_cast<std::int64_t>(huff::hz::Trees::Frames);
constexpr std::int64_t ONE_TREE = static_cast<std::int64_t>(huff::hz::Trees::OneTree);

void sizesAndTrees(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"bytes", "trees", "threads"});
  for (const std::int64_t size : {160, 4096, 1 << 20, 8 << 20}) {
    for (const std::int64_t trees : {FRAMES, ONE_TREE}) benchmark->Args({size, trees, 1});
  }
  benchmark->Args({8 << 20, FRAMES, 4});
}

BENCHMARK(BM_HzCompress)->Apply(sizesAndTrees)->UseRealTime();
BENCHMARK(BM_HzDecompress)->Apply(sizesAndTrees)->UseRealTime();
BENCHMARK(BM_Encode)->Arg(160)->Arg(4096)->Arg(1 << 20)->Arg(8 << 20);
BENCHMARK(BM_Decode)->Arg(160)->Arg(4096)->Arg(1 << 20)->Arg(8 << 20);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  auto chosen = benchtext::chosenText(argc, argv, benchtext::GENERATED_BYTES, "huff_hz_bench");
  if (!chosen) return 1;
  timedText = std::move(*chosen);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
