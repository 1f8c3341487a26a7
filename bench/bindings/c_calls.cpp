// The per-call cost of the C interface beside zstd's and libdeflate's on the
// same buffers, each coder's own one-shot calls into a caller's room with
// its state made once: huff_hz_compress and huff_hz_decompress (huffz's -1
// and -6), huff_encode and huff_decode with a tree fitted to the text,
// ZSTD_compressCCtx at levels 1 and 3, libdeflate at levels 1 and 6; and the
// C++ calls, huff::hz::compress and compressTo, that the Python package's
// figures are held to.  Sizes are the first bytes of the text, repeated past its end.
//
//   huff_c_bench [benchmark flags] [TEXT]
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zstd.h>

#include <cstdint>
#include <vector>

#include "bench/support/bench_text.h"
#include "huff/huff.h"
#include "huff/huff_c.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Empty until main moves the chosen text in; the benchmarks read it only through head, so each
// works on its own copy and leaves this one unchanged.
Bytes timedText;

// Wraps the index round the text: a text of 3 bytes and a size of 5 take bytes 0, 1, 2, 0, 1. The
// text must not be empty, since the remainder is taken by its size.
Bytes head(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t at = 0; at < size; ++at) bytes[at] = timedText[at % timedText.size()];
  return bytes;
}

// Called after the timing loop, when the iteration count that setBytes multiplies by is final.
// Decompression also passes the plain text's size, so both directions give their rate in text
// bytes. 4096 bytes packed into 1024 show as 25 packed%.
void report(benchmark::State& state, std::size_t textBytes, std::size_t packedBytes) {
  benchtext::setBytes(state, textBytes);
  state.counters["packed%"] = 100.0 * static_cast<double>(packedBytes) / static_cast<double>(textBytes);
}

void BM_HuffHzCompress(benchmark::State& state) {
  const Bytes text = head(static_cast<std::size_t>(state.range(0)));
  huff_hz_compressor* compressor = huff_hz_compressor_new(static_cast<int>(state.range(1)), 1);
  // The text's size, a 64th of it and 64 KiB more: 4096 bytes get 4096 + 64 + 65536 = 69696. The
  // vector is zeroed here, so the room has been written to once before timing starts.
  Bytes out(text.size() + text.size() / 64 + 65536);
  std::size_t size = 0;
  for (auto _ : state) huff_hz_compress(compressor, text.data(), text.size(), out.data(), out.size(), &size);
  report(state, text.size(), size);
  huff_hz_compressor_free(compressor);
}

// The level shapes only the packed input, which is made once before the loop; the timed call is
// decompression alone.
void BM_HuffHzDecompress(benchmark::State& state) {
  const Bytes text = head(static_cast<std::size_t>(state.range(0)));
  huff_hz_compressor* compressor = huff_hz_compressor_new(static_cast<int>(state.range(1)), 1);
  huff_hz_decompressor* decompressor = huff_hz_decompressor_new(1);
  Bytes packed(text.size() + text.size() / 64 + 65536);
  std::size_t packedSize = 0;
  huff_hz_compress(compressor, text.data(), text.size(), packed.data(), packed.size(), &packedSize);
  Bytes out(text.size());
  std::size_t size = 0;
  // Passes packedSize, the length the compressor reported, and not packed.size(), which is the
  // whole room.
  for (auto _ : state) huff_hz_decompress(decompressor, packed.data(), packedSize, out.data(), out.size(), &size);
  report(state, text.size(), packedSize);
  huff_hz_compressor_free(compressor);
  huff_hz_decompressor_free(decompressor);
}

// Fitting the tree happens before the loop, so the timed figure is coding with a ready tree. The
// level argument is not read here.
void BM_HuffEncode(benchmark::State& state) {
  const Bytes text = head(static_cast<std::size_t>(state.range(0)));
  huff_tree* tree = nullptr;
  huff_tree_from_text(text.data(), text.size(), 16, &tree);
  Bytes out(huff_encode_bound(tree, text.size()));
  std::size_t size = 0;
  for (auto _ : state) huff_encode(tree, text.data(), text.size(), out.data(), out.size(), &size);
  report(state, text.size(), size);
  huff_tree_free(tree);
}

// Packs and unpacks with the same tree, which has to live until the loop is over and is freed
// last.
void BM_HuffDecode(benchmark::State& state) {
  const Bytes text = head(static_cast<std::size_t>(state.range(0)));
  huff_tree* tree = nullptr;
  huff_tree_from_text(text.data(), text.size(), 16, &tree);
  Bytes packed(huff_encode_bound(tree, text.size()));
  std::size_t packedSize = 0;
  huff_encode(tree, text.data(), text.size(), packed.data(), packed.size(), &packedSize);
  Bytes out(text.size());
  std::size_t size = 0;
  for (auto _ : state) huff_decode(tree, packed.data(), packedSize, out.data(), out.size(), &size);
  report(state, text.size(), packedSize);
  huff_tree_free(tree);
}

void BM_ZstdCompress(benchmark::State& state) {
  const Bytes text = head(static_cast<std::size_t>(state.range(0)));
  ZSTD_CCtx* context = ZSTD_createCCtx();
  Bytes out(ZSTD_compressBound(text.size()));
  std::size_t size = 0;
  for (auto _ : state) {
    // zstd takes the level with each call, so one context serves whatever level is asked; the
    // packed size is the return value and not an out parameter.
    size = ZSTD_compressCCtx(context, out.data(), out.size(), text.data(), text.size(), static_cast<int>(state.range(1)));
  }
  report(state, text.size(), size);
  ZSTD_freeCCtx(context);
}

void BM_ZstdDecompress(benchmark::State& state) {
  const Bytes text = head(static_cast<std::size_t>(state.range(0)));
  Bytes packed(ZSTD_compressBound(text.size()));
  // The one-shot call needs no context of ours, and its cost stays outside the timing; only the
  // decompression context below is reused by the loop.
  const std::size_t packedSize = ZSTD_compress(packed.data(), packed.size(), text.data(), text.size(),
                                               static_cast<int>(state.range(1)));
  ZSTD_DCtx* context = ZSTD_createDCtx();
  Bytes out(text.size());
  for (auto _ : state) ZSTD_decompressDCtx(context, out.data(), out.size(), packed.data(), packedSize);
  report(state, text.size(), packedSize);
  ZSTD_freeDCtx(context);
}

void BM_DeflateCompress(benchmark::State& state) {
  const Bytes text = head(static_cast<std::size_t>(state.range(0)));
  // libdeflate fixes the level when the compressor is allocated, so the level is given here and
  // not in the timed call.
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(static_cast<int>(state.range(1)));
  Bytes out(libdeflate_deflate_compress_bound(compressor, text.size()));
  std::size_t size = 0;
  for (auto _ : state) size = libdeflate_deflate_compress(compressor, text.data(), text.size(), out.data(), out.size());
  report(state, text.size(), size);
  libdeflate_free_compressor(compressor);
}

void BM_DeflateDecompress(benchmark::State& state) {
  const Bytes text = head(static_cast<std::size_t>(state.range(0)));
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(static_cast<int>(state.range(1)));
  Bytes packed(libdeflate_deflate_compress_bound(compressor, text.size()));
  const std::size_t packedSize =
      libdeflate_deflate_compress(compressor, text.data(), text.size(), packed.data(), packed.size());
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  Bytes out(text.size());
  std::size_t size = 0;
  for (auto _ : state) {
    libdeflate_deflate_decompress(decompressor, packed.data(), packedSize, out.data(), out.size(), &size);
  }
  report(state, text.size(), packedSize);
  libdeflate_free_compressor(compressor);
  libdeflate_free_decompressor(decompressor);
}

// The C++ call at the Python package's sizes.
void BM_CppHzCompress(benchmark::State& state) {
  const Bytes text = head(static_cast<std::size_t>(state.range(0)));
  std::size_t size = 0;
  // The returned bytes are a temporary that is destroyed within the iteration, so releasing them
  // is timed along with the packing.
  for (auto _ : state) size = huff::hz::compress(text).size();
  report(state, text.size(), size);
}

// The same into a room made once, as the Python call packs into the bytes it
// returns (a room of the text's size and a little more, which real text
// never overruns): what hz::compress's growing of its vector costs shows
// between the two.
void BM_CppHzCompressTo(benchmark::State& state) {
  const Bytes text = head(static_cast<std::size_t>(state.range(0)));
  // For 100 bytes the room is 100 + 1 + 65536 = 65637, and for 100,000,000 it is 101,628,036.
  Bytes room(text.size() + text.size() / 64 + 65536);
  std::size_t size = 0;
  for (auto _ : state) size = huff::hz::compressTo(text, room);
  report(state, text.size(), size);
}

// Registers each size with each level, so {1, 6} gives six runs. The order in Args matters: the
// benchmarks read the size from range(0) and the level from range(1).
void sizesAndLevels(benchmark::internal::Benchmark* bench, std::initializer_list<int> levels) {
  for (const int size : {100, 4096, 1 << 20}) {
    for (const int level : levels) bench->Args({size, level});
  }
  bench->ArgNames({"bytes", "level"});
}

BENCHMARK(BM_HuffHzCompress)->Apply([](auto* bench) { sizesAndLevels(bench, {1, 6}); });
BENCHMARK(BM_HuffHzDecompress)->Apply([](auto* bench) { sizesAndLevels(bench, {1, 6}); });
// The 0 only fills the level's place, so that there is one run for each size.
BENCHMARK(BM_HuffEncode)->Apply([](auto* bench) { sizesAndLevels(bench, {0}); });
BENCHMARK(BM_HuffDecode)->Apply([](auto* bench) { sizesAndLevels(bench, {0}); });
BENCHMARK(BM_ZstdCompress)->Apply([](auto* bench) { sizesAndLevels(bench, {1, 3}); });
BENCHMARK(BM_ZstdDecompress)->Apply([](auto* bench) { sizesAndLevels(bench, {1, 3}); });
BENCHMARK(BM_DeflateCompress)->Apply([](auto* bench) { sizesAndLevels(bench, {1, 6}); });
BENCHMARK(BM_DeflateDecompress)->Apply([](auto* bench) { sizesAndLevels(bench, {1, 6}); });
// Only range(0) exists here, as no level is read. Real time makes the rate follow the wall clock
// instead of the calling thread's CPU time.
BENCHMARK(BM_CppHzCompress)->Arg(100)->Arg(100'000'000)->UseRealTime();
BENCHMARK(BM_CppHzCompressTo)->Arg(100)->Arg(100'000'000)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Takes the benchmark flags out of argv first, so that what remains for chosenText is the
  // program's own argument.
  benchmark::Initialize(&argc, argv);
  auto chosen = benchtext::chosenText(argc, argv, benchtext::GENERATED_BYTES, "huff_c_bench");
  if (!chosen) return 1;
  // Must come before the run: registration at start-up only records the benchmarks, and their
  // bodies call head once they run.
  timedText = std::move(*chosen);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
