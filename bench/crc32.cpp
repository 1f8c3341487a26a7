// Speed of the CRC-32 of .hz files, in GB/s, each way crc32Update can go on
// this processor (the tables eight and sixteen bytes a step, the carry-less
// folds) beside zlib's crc32 where zlib is installed; on a buffer that stays
// in the first-level cache, one in the second, and one of 64 MiB in memory.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/support/bench_text.h"
#include "hz/crc32.h"

#ifdef HUFF_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

const benchtext::Bytes& bytesOf(std::size_t size) {
  static benchtext::Bytes bytes;
  if (bytes.size() < size) {
    std::mt19937 random(1);
    bytes.resize(size);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  }
  return bytes;
}

void BM_Crc32(benchmark::State& state) {
  const auto kernel = static_cast<huff::Crc32Kernel>(state.range(0));
  const std::size_t size = static_cast<std::size_t>(state.range(1));
  if (!huff::crc32KernelAvailable(kernel)) {
    state.SkipWithError("not on this processor");
    return;
  }
  const std::span<const std::uint8_t> data = std::span(bytesOf(size)).first(size);
  std::uint32_t crc = 0;
  for (auto _ : state) {
    crc = huff::crc32UpdateWith(kernel, crc, data);
    benchmark::DoNotOptimize(crc);
  }
  const char* names[] = {"slice-by-8", "slice-by-16", "128-bit fold", "512-bit fold"};
  state.SetLabel(names[state.range(0)]);
  benchtext::setBytes(state, size);
}

void crcArgs(benchmark::internal::Benchmark* benchmark) {
  for (const std::int64_t kernel : {0, 1, 2, 3}) {
    for (const std::int64_t size : {std::int64_t{16} << 10, std::int64_t{1} << 20, std::int64_t{64} << 20}) {
      benchmark->Args({kernel, size});
    }
  }
  benchmark->ArgNames({"kernel", "bytes"});
}
BENCHMARK(BM_Crc32)->Apply(crcArgs);

#ifdef HUFF_HAVE_ZLIB
void BM_Crc32Zlib(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const benchtext::Bytes& bytes = bytesOf(size);
  uLong crc = 0;
  for (auto _ : state) {
    crc = crc32(crc, bytes.data(), static_cast<uInt>(size));
    benchmark::DoNotOptimize(crc);
  }
  benchtext::setBytes(state, size);
}
BENCHMARK(BM_Crc32Zlib)->ArgName("bytes")->Arg(std::int64_t{16} << 10)->Arg(std::int64_t{1} << 20)->Arg(std::int64_t{64} << 20);
#endif

}  // namespace
