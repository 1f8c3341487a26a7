// The byte planes and deltas in memory, one thread, a block at a time as the
// frames take them: forward (whole blocks, and a plane run at a time as a
// frame's reader takes a stretch) and back, for each width, with and
// without a delta, little- and big-endian.  The bytes are random: the
// kernels do the same work whatever they hold.
//
//   BM_ValuesToPlanes/width/delta/bigEndian/signlast
//   BM_ValuesPlaneRuns/width/delta/bigEndian/signlast   64 KiB stretches read alone
//   BM_ValuesFromPlanes/width/delta/bigEndian/signlast
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "support/splitmix64.h"
#include "values/planes.h"

namespace {

using namespace huff;

// The block loops below take full VALUE_BLOCK_BYTES spans with no shorter last one, so this size
// must stay a multiple of that, and of 8 for the filling loop.
constexpr std::size_t TEXT_BYTES = std::size_t{64} << 20;

// Built once, on the first call, from a fixed seed, then shared read-only. Each benchmark calls it
// before its timed loop, so the filling is not measured and all of them see the same bytes.
const std::vector<std::uint8_t>& randomText() {
  static const std::vector<std::uint8_t> text = [] {
    testsupport::SplitMix64 random(11);
    std::vector<std::uint8_t> bytes(TEXT_BYTES);
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
      const std::uint64_t word = random.next();
      // Shifting puts the low byte first on any host. The eight writes have no bounds check of
      // their own and rely on the size being a multiple of 8.
      for (int k = 0; k < 8; ++k) bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    return bytes;
  }();
  return text;
}

// Reads the arguments by position, in the order everyTransform names them: 4/1/1/0 gives
// big-endian U32 with a delta and no signlast. A width other than 2, 4 or 8 falls to U8, for which
// the big-endian and signlast flags are forced off.
ValueTransform transformOf(const benchmark::State& state) {
  const auto width = state.range(0);
  const ValueKind kind = width == 2 ? ValueKind::U16 : width == 4 ? ValueKind::U32 : width == 8 ? ValueKind::U64 : ValueKind::U8;
  return ValueTransform{ValueType{kind, state.range(2) != 0 && width > 1}, state.range(1) != 0,
                        state.range(3) != 0 && width > 1};
}

void BM_ValuesToPlanes(benchmark::State& state) {
  const ValueTransform transform = transformOf(state);
  const std::vector<std::uint8_t>& text = randomText();
  std::vector<std::uint8_t> planes(text.size());
  for (auto _ : state) {
    for (std::size_t at = 0; at < text.size(); at += VALUE_BLOCK_BYTES) {
      valuesToPlanes(transform, std::span(text).subspan(at, VALUE_BLOCK_BYTES), std::span(planes).subspan(at, VALUE_BLOCK_BYTES));
    }
    benchmark::DoNotOptimize(planes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ValuesPlaneRuns(benchmark::State& state) {
  const ValueTransform transform = transformOf(state);
  const std::vector<std::uint8_t>& text = randomText();
  constexpr std::size_t STRETCH = std::size_t{64} << 10;
  std::vector<std::uint8_t> planes(text.size());
  for (auto _ : state) {
    for (std::size_t block = 0; block < text.size(); block += VALUE_BLOCK_BYTES) {
      const std::span<const std::uint8_t> source = std::span(text).subspan(block, VALUE_BLOCK_BYTES);
      for (std::size_t at = 0; at < VALUE_BLOCK_BYTES;) {
        // The offset into the planes goes in; the run that comes back says which source bytes it
        // needs and how many plane bytes it yields. Both count from the block's start, hence block
        // + at for the output.
        const ValuePlaneRun run = valuesPlaneRun(transform, VALUE_BLOCK_BYTES, at, STRETCH);
        valuesPlaneRunBytes(transform, VALUE_BLOCK_BYTES, at, run, source.subspan(run.sourceOffset, run.sourceBytes),
                            std::span(planes).subspan(block + at, run.bytes));
        // Steps by what the run covered, not by STRETCH, so the next run starts where this one
        // ended; a run of zero bytes would loop for ever.
        at += run.bytes;
      }
    }
    benchmark::DoNotOptimize(planes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ValuesFromPlanes(benchmark::State& state) {
  const ValueTransform transform = transformOf(state);
  // Random bytes stand in as planes, so the text that comes out is not compared with anything.
  const std::vector<std::uint8_t>& planes = randomText();
  std::vector<std::uint8_t> text(planes.size());
  for (auto _ : state) {
    for (std::size_t at = 0; at < text.size(); at += VALUE_BLOCK_BYTES) {
      valuesFromPlanes(transform, std::span(planes).subspan(at, VALUE_BLOCK_BYTES), std::span(text).subspan(at, VALUE_BLOCK_BYTES));
    }
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Thirteen cases: four for each of three widths, plus single bytes with a delta. Big-endian is
// timed only with a delta, and signlast only without one.
void everyTransform(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"width", "delta", "be", "signlast"});
  for (const int width : {2, 4, 8}) {
    bench->Args({width, 0, 0, 0});
    bench->Args({width, 0, 0, 1});
    bench->Args({width, 1, 0, 0});
    bench->Args({width, 1, 1, 0});
  }
  bench->Args({1, 1, 0, 0});
  bench->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_ValuesToPlanes)->Apply(everyTransform);
BENCHMARK(BM_ValuesPlaneRuns)->Apply(everyTransform);
BENCHMARK(BM_ValuesFromPlanes)->Apply(everyTransform);
