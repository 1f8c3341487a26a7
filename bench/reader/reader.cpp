// Reading a large .hz file at any offset (huff::hz::Reader): a read of 4 KiB
// at a random offset, warm, on one thread; opening a file by its seek table;
// and opening one without a table, by walking its frame headers, in GB/s of
// text.
//
//   huff_reader_bench [benchmark flags] [TEXT]
//
// The file is TEXT (default $HUFF_CORPUS, else generated English-like text,
// bench/support/bench_text.h) repeated up to HUFF_READER_MB megabytes (1000
// by default), packed once on every core into unnamed files (with a seek
// table, and without), whose pages stay in the cache while the benchmarks
// run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/bench_text.h"
#include "huff/huff.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint64_t textBytes = 0;
int tabled = -1;  // the packed file with a seek table
int walked = -1;  // and without

int packedFile(int text, huff::hz::Index index, const char* name) {
  const int packed = memfd_create(name, MFD_CLOEXEC);
  if (packed < 0 || lseek(text, 0, SEEK_SET) != 0) return -1;
  huff::hz::Compressor({.threads = 0, .index = index}).compress(text, packed);
  return packed;
}

// The text repeated up to size bytes, in an unnamed file.
int repeatedText(const Bytes& text, std::uint64_t size) {
  const int fd = memfd_create("text", MFD_CLOEXEC);
  for (std::uint64_t done = 0; fd >= 0 && done < size;) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(text.size(), size - done));
    if (write(fd, text.data(), take) != static_cast<ssize_t>(take)) return -1;
    done += take;
  }
  return fd;
}

std::uint64_t nextRandom(std::uint64_t* state) {
  *state = *state * 6364136223846793005u + 1442695040888963407u;
  return *state >> 16;
}

void BM_RandomRead4K(benchmark::State& state) {
  const huff::hz::Reader reader(tabled);
  Bytes out(4096);
  std::uint64_t seed = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader.read(nextRandom(&seed) % (textBytes - out.size()), out));
  }
  state.counters["indexed"] = reader.indexed() ? 1 : 0;
  benchtext::setBytes(state, out.size());
}
BENCHMARK(BM_RandomRead4K)->Unit(benchmark::kMicrosecond);

void BM_OpenByTable(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(huff::hz::Reader(tabled).size());
  benchtext::setBytes(state, textBytes);
}
BENCHMARK(BM_OpenByTable)->Unit(benchmark::kMicrosecond);

// Without a table: every frame header walked, no stream decoded.
void BM_OpenByWalking(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(huff::hz::Reader(walked).size());
  benchtext::setBytes(state, textBytes);
}
BENCHMARK(BM_OpenByWalking)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  auto chosen = benchtext::chosenText(argc, argv, benchtext::GENERATED_BYTES, "huff_reader_bench");
  if (!chosen) return 1;
  const char* megabytes = std::getenv("HUFF_READER_MB");
  textBytes = std::uint64_t{1000000} * (megabytes != nullptr ? std::strtoull(megabytes, nullptr, 10) : 1000);
  const int text = repeatedText(*chosen, textBytes);
  tabled = packedFile(text, huff::hz::Index::Always, "tabled.hz");
  walked = packedFile(text, huff::hz::Index::Never, "walked.hz");
  if (text < 0 || tabled < 0 || walked < 0) {
    std::perror("huff_reader_bench: the files to read");
    return 1;
  }
  close(text);
  benchmark::AddCustomContext("file", std::to_string(textBytes) + " bytes of text, with and without a seek table");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
