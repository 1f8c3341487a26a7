// Speed of the coder: the table-driven kernels over a buffer of text in memory,
// one stream coded on a crew of threads, byte counting, and both engines on files, all with the Huffman tree of the
// text itself, as generate mode makes it.
//
//   huff_bench [benchmark flags] [TEXT]
//
// TEXT defaults to $HUFF_CORPUS; without it the benchmarks time 10 MB of the
// tests' English-like text and say so (support/bench_text.h).  frames.cpp and
// crc32.cpp add frame decoding and the CRC-32 to the same program.
//
// The per-bit engine is timed on the first PER_BIT_LIMIT bytes only: it takes
// seconds per megabyte.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/bench_text.h"
#include "codec/engine.h"
#include "codec/fastdecode.h"
#include "codec/fastencode.h"
#include "codec/fastengine.h"
#include "codec/fasttuning.h"
#include "codec/splitdecode.h"
#include "codec/splitencode.h"
#include "common/workcrew.h"
#include "files/blockwriter.h"
#include "files/packedstream.h"
#include "huffman/build.h"
#include "huffman/bytecount.h"
#include "reference/bitengine.h"

using namespace huff;

namespace {

using benchtext::Bytes;
using benchtext::setBytes;
using benchtext::text;

constexpr std::size_t PER_BIT_LIMIT = std::size_t{1} << 20;

// Counted and built on the first call, then kept, because a function's static is initialised once.
// main must therefore hold the text before the first benchmark asks for the tree, since a text
// held later would not change it.
const arrayTree& textTree() {
  static const arrayTree tree = [] {
    FrequencyTable counts{};
    byteCountAdd(&counts, text());
    arrayTree made{};
    arrayTreeInit(&made);
    huffmanToArrayTree(huffmanBuild(&counts), &made);
    return made;
  }();
  return tree;
}

// Codes the whole text as one stream, for the decoder to be timed on. The buffer allows 32 bits of
// code a byte on average, plus the room the encoder wants, and is cut to the true length at the
// end.
Bytes packedText(const FastEncoder& encoder) {
  Bytes packed(text().size() * 4 + FAST_ENCODE_MIN_ROOM);
  FastBitWriter writer;
  const FastEncodeResult coded = fastEncode(&encoder, &writer, text(), packed);
  // The finish call writes the bits still waiting in the writer just behind the whole bytes
  // produced. It runs while the buffer has its full size, because the argument is evaluated before
  // the resize shrinks it.
  packed.resize(coded.produced + fastEncodeFinish(&writer, packed.data() + coded.produced));
  return packed;
}

void BM_FastEncode(benchmark::State& state) {
  auto encoder = std::make_unique<FastEncoder>();
  fastEncoderInit(encoder.get(), &textTree());
  Bytes out(text().size() * 4 + FAST_ENCODE_MIN_ROOM);
  for (auto _ : state) {
    // A new writer each iteration, so that every pass starts with an empty bit buffer instead of
    // the bits the last pass left over.
    FastBitWriter writer;
    const FastEncodeResult coded = fastEncode(encoder.get(), &writer, text(), out);
    benchmark::DoNotOptimize(coded);
    benchmark::ClobberMemory();
  }
  setBytes(state, text().size());
}
BENCHMARK(BM_FastEncode)->Unit(benchmark::kMillisecond);

void BM_FastDecode(benchmark::State& state) {
  auto encoder = std::make_unique<FastEncoder>();
  fastEncoderInit(encoder.get(), &textTree());
  Bytes packed = packedText(*encoder);
  // The last byte takes part in working out how many bits count, so this must come before the
  // resize below, after which back() could be a byte of padding.
  const std::uint64_t validBits = packedSoundBits(packed.size(), packed.back());
  // Zero bytes as far as the decoder may read for this many bits; they lie beyond validBits and
  // are not part of the coded text.
  packed.resize(fastDecodeReach(validBits), 0);
  auto decoder = std::make_unique<FastDecoder>();
  fastDecoderInit(decoder.get(), &textTree());
  Bytes out(text().size() + FAST_DECODE_MIN_ROOM);
  for (auto _ : state) {
    const FastDecodeResult decoded = fastDecode(decoder.get(), packed.data(), 0, validBits, out);
    benchmark::DoNotOptimize(decoded);
    benchmark::ClobberMemory();
  }
  setBytes(state, text().size());
}
BENCHMARK(BM_FastDecode)->Unit(benchmark::kMillisecond);

// Refills the same two objects each iteration, so allocation stays out of the time. No bytes are
// set, as the cost does not come from coding any text.
void BM_TableSetUp(benchmark::State& state) {
  auto encoder = std::make_unique<FastEncoder>();
  auto decoder = std::make_unique<FastDecoder>();
  for (auto _ : state) {
    fastEncoderInit(encoder.get(), &textTree());
    fastDecoderInit(decoder.get(), &textTree());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TableSetUp)->Unit(benchmark::kMicrosecond);

void BM_ByteCount(benchmark::State& state) {
  for (auto _ : state) {
    FrequencyTable counts{};
    byteCountAdd(&counts, text());
    benchmark::DoNotOptimize(counts);
  }
  setBytes(state, text().size());
}
BENCHMARK(BM_ByteCount)->Unit(benchmark::kMillisecond);

// The plain loop that byteCountAdd replaces, on a run of one byte value, where
// a single table stalls most.
void BM_ByteCountRun(benchmark::State& state) {
  // As long as the text, so that the figures can be set beside those of BM_ByteCount.
  const Bytes run(text().size(), ' ');
  const bool lanes = state.range(0) != 0;
  for (auto _ : state) {
    FrequencyTable counts{};
    if (lanes) {
      byteCountAdd(&counts, run);
    } else {
      for (const std::uint8_t byte : run) ++counts[byte];
    }
    benchmark::DoNotOptimize(counts);
  }
  state.SetLabel(lanes ? "lanes" : "one table");
  setBytes(state, run.size());
}
BENCHMARK(BM_ByteCountRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One stream on a crew of threads, in memory: the text repeated to 100 MB,
// coded block by block as the engine does, into a block writer on /dev/null
// (which takes the bytes without copying them).  One thread is the engine's
// one-thread path; the argument is the thread count.
constexpr std::size_t SPLIT_TEXT_BYTES = std::size_t{100} << 20;

// Whole copies of the text, then a cut one: a text of 30 MiB goes in three times, followed by its
// first 10 MiB. An empty text gives an empty buffer; without that test the loop would add nothing
// and never end.
const Bytes& largeText() {
  static const Bytes bytes = [] {
    Bytes large;
    large.reserve(SPLIT_TEXT_BYTES);
    while (!text().empty() && large.size() < SPLIT_TEXT_BYTES) {
      const std::size_t take = std::min(text().size(), SPLIT_TEXT_BYTES - large.size());
      large.insert(large.end(), text().begin(), text().begin() + static_cast<std::ptrdiff_t>(take));
    }
    return large;
  }();
  return bytes;
}

// Owns the open file and closes it at the end of the scope. The benchmarks declare it ahead of
// their loop, so it outlives every block writer made on it.
struct NullFile {
  std::FILE* file = std::fopen("/dev/null", "wb");
  ~NullFile() { std::fclose(file); }
};

void BM_SplitEncode(benchmark::State& state) {
  const unsigned threads = static_cast<unsigned>(state.range(0));
  const huff::FastTuning tuning = huff::fastTuningFor(threads);
  auto encoder = std::make_unique<FastEncoder>();
  fastEncoderInit(encoder.get(), &textTree());
  // With several threads a block holds one textChunk for each: if that were 1 MiB, four threads
  // would get blocks of 4 MiB. One thread takes 512 KiB at a time.
  const std::size_t block = threads > 1 ? threads * tuning.textChunk : std::size_t{1} << 19;
  huff::WorkCrew crew(threads);
  huff::SplitEncoder splitter(&crew, encoder.get(), tuning.textChunk, threads);
  const NullFile null;
  const std::span<const std::uint8_t> all(largeText());
  for (auto _ : state) {
    BlockWriter packed(null.file, std::max(block, std::size_t{1} << 17));
    // Shared by all the blocks of a pass, so that a block ending inside a byte is carried on by
    // the next and the pieces form one stream.
    FastBitWriter bits;
    for (std::size_t at = 0; at < all.size(); at += block) {
      const std::span<const std::uint8_t> piece = all.subspan(at, std::min(block, all.size() - at));
      const huff::Failure coded = threads > 1 ? splitter.encode(&bits, piece, &packed)
                                              : huff::encodeInOneThread(encoder.get(), &bits, piece, &packed);
      benchmark::DoNotOptimize(coded);
    }
    packed.finish();
  }
  setBytes(state, all.size());
}
// Rates go by wall time: the processor time of the calling thread would leave out what the crew's
// other threads do.
BENCHMARK(BM_SplitEncode)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SplitDecode(benchmark::State& state) {
  const unsigned threads = static_cast<unsigned>(state.range(0));
  const huff::FastTuning tuning = huff::fastTuningFor(threads);
  auto encoder = std::make_unique<FastEncoder>();
  fastEncoderInit(encoder.get(), &textTree());
  Bytes packed(largeText().size() * 4 + FAST_ENCODE_MIN_ROOM);
  FastBitWriter writer;
  const FastEncodeResult coded = fastEncode(encoder.get(), &writer, largeText(), packed);
  packed.resize(coded.produced + fastEncodeFinish(&writer, packed.data() + coded.produced));
  const std::uint64_t validBits = packedSoundBits(packed.size(), packed.back());
  packed.resize(fastDecodeReach(validBits), 0);
  auto decoder = std::make_unique<FastDecoder>();
  fastDecoderInit(decoder.get(), &textTree());
  // In bits, as positions in the stream are: one packedChunk for each thread, or for a single
  // thread 128 KiB, which is 1048576 bits.
  const std::uint64_t rangeBits = 8 * std::uint64_t{threads > 1 ? threads * tuning.packedChunk : std::size_t{1} << 17};
  huff::WorkCrew crew(threads);
  huff::SplitDecoder splitter(&crew, decoder.get(), tuning.packedChunk, tuning.windowBits, threads + 1);
  const NullFile null;
  for (auto _ : state) {
    BlockWriter out(null.file, threads > 1 ? std::size_t{4} << 20 : std::size_t{1} << 19);
    std::uint64_t bit = 0;
    while (bit < validBits) {
      // Counted from where the last call left bit, not from a multiple of rangeBits, so each range
      // starts where decoding really stopped. The last one is cut at validBits.
      const std::uint64_t stop = std::min(validBits, bit + rangeBits);
      const bool written = threads > 1 ? splitter.decode(packed.data(), &bit, stop, &out)
                                       : huff::decodeInOneThread(decoder.get(), packed.data(), &bit, stop, &out);
      benchmark::DoNotOptimize(written);
    }
    out.finish();
  }
  setBytes(state, largeText().size());
}
BENCHMARK(BM_SplitDecode)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both engines on files: compression of the text, expansion of its packed file.
struct EngineFiles {
  std::string text;
  // Made by the fast engine during set-up, and the input of the expansion runs.
  std::string packed;
  // Written anew by each timed run, whichever way it goes.
  std::string output;
};

// The process id keeps two programs running at once apart, and the tag separates compression from
// expansion. The fast engine packs the file even when the per-bit engine is to expand it, so both
// must agree on the format. The caller removes the files.
EngineFiles engineFiles(const char* tag, std::size_t size) {
  const std::string stem = "/tmp/huff_bench-" + std::to_string(getpid()) + "-" + tag;
  EngineFiles files{stem + ".txt", stem + ".huf", stem + ".out"};
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the engine opens it.
  std::ofstream(files.text, std::ios::binary)
      .write(reinterpret_cast<const char*>(text().data()), static_cast<std::streamsize>(size));
  if (fastEngine.compress(&textTree(), files.text.c_str(), files.packed.c_str(), 0, nullptr).failed()) {
    std::fprintf(stderr, "cannot pack %s\n", files.text.c_str());
    std::exit(1);
  }
  return files;
}

// A file that was never made does no harm here, as std::remove then only returns an error, which
// is ignored.
void removeFiles(const EngineFiles& files) {
  std::remove(files.text.c_str());
  std::remove(files.packed.c_str());
  std::remove(files.output.c_str());
}

// Times whole engine calls, file reading and writing included. A limit of SIZE_MAX takes the
// entire text; with PER_BIT_LIMIT a 10 MiB text is cut to its first 1 MiB. The tree still comes
// from the whole text, so it has a code for every byte of the shorter piece.
void engineRun(benchmark::State& state, const CodecEngine* engine, bool compressing, std::size_t limit) {
  const std::size_t size = text().size() < limit ? text().size() : limit;
  const EngineFiles files = engineFiles(compressing ? "c" : "x", size);
  for (auto _ : state) {
    const Failure outcome =
        compressing ? engine->compress(&textTree(), files.text.c_str(), files.output.c_str(), 0, nullptr)
                    : engine->expand(&textTree(), files.packed.c_str(), files.output.c_str(), 0, nullptr);
    if (outcome.code != Failed::None) state.SkipWithError("the engine failed");
  }
  removeFiles(files);
  setBytes(state, size);
}

BENCHMARK_CAPTURE(engineRun, fast_compress, &fastEngine, true, SIZE_MAX)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engineRun, fast_expand, &fastEngine, false, SIZE_MAX)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engineRun, bit_compress, &bitEngine, true, PER_BIT_LIMIT)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engineRun, bit_expand, &bitEngine, false, PER_BIT_LIMIT)->Unit(benchmark::kMillisecond);

}  // namespace

// The order matters: Initialize takes the benchmark flags out of argv first, leaving the text
// argument for chosenText, and the text must be held before the benchmarks run, since their bodies
// read it.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  auto chosen = benchtext::chosenText(argc, argv, benchtext::GENERATED_BYTES, "huff_bench");
  if (!chosen) return 1;
  benchtext::holdText(std::move(*chosen));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
