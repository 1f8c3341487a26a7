// Frame decoding in memory on one thread.  The text is cut into frames of
// FRAME bytes, each coded with the canonical tree of its own optimal code
// lengths, and every iteration decodes them all as a frame reader would:
// the decoder of each frame is set up from its lengths, then the frame is
// decoded.
//
//   BM_FrameDecode/streams:1    one stream a frame (.hz version 2), the
//                               decoder set up through the canonical tree
//                               (hzCanonicalTree, fastDecoderInit,
//                               fastDecode)
//   BM_FrameDecode/streams:N    N interleaved streams a frame, the decoder
//                               set up straight from the lengths; N = 3 is
//                               .hz version 3, as hz/expand.cpp decodes it
//   BM_Huff0Decode              huff0 on the same text in blocks of its
//                               largest size, 128 KiB: HUF_compress, which
//                               makes four streams a block, then
//                               HUF_decompress, which reads each block's
//                               table and decodes its four streams
//   BM_Huff0Decode4X/symbols:N  the same blocks through huff0's decoder of
//                               N symbols a look-up alone (HUF_decompress4X1,
//                               HUF_decompress4X2), the yardsticks of the
//                               context decoders (bench/context.cpp)
//   BM_FrameDecoderSetUp        the decoder of one frame of the corpus, from
//                               its lengths, through the canonical tree or not
//
// generated:0 is the text huff_bench times (HUFF_CORPUS), generated:1 the
// tests' English-like text.
//
// huff0 is timed only when HUFF0_LIB names a shared library built from its
// sources (FiniteStateEntropy's lib/), for instance
//
//   cc -O3 -shared -fPIC -Ilib lib/entropy_common.c lib/hist.c lib/fse_compress.c
//      lib/fse_decompress.c lib/huf_compress.c lib/huf_decompress.c -o /tmp/libhuf0.so
//
// in a copy of them outside the project; without it BM_Huff0Decode says so
// and is skipped.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_text.h"
#include "codec/fastdecode.h"
#include "codec/fastencode.h"
#include "codec/interleave.h"
#include "huffman/bytecount.h"
#include "hz/lengths.h"

using namespace huff;

namespace {

using benchtext::Bytes;

const Bytes& textOf(std::int64_t generated) {
  return generated != 0 ? benchtext::generatedText() : benchtext::text();
}

// What a frame reader holds of a frame: its length, its code lengths and its
// stream bytes, padded as the decoder needs.
struct CodedFrame {
  std::size_t length;
  CodeLengths lengths;
  Bytes stream;
  std::uint64_t stopBit;                 // one stream
  std::array<std::uint64_t, 4> bits{};  // interleaved: the first Streams are used
};

template <unsigned Streams>
CodedFrame codedFrame(std::span<const std::uint8_t> text) {
  CodedFrame frame;
  frame.length = text.size();
  FrequencyTable counts{};
  byteCountAdd(&counts, text);
  frame.lengths = hzOptimalLengths(counts);
  arrayTree tree;
  hzCanonicalTree(frame.lengths, &tree);
  auto encoder = std::make_unique<FastEncoder>();
  fastEncoderInit(encoder.get(), &tree);
  if constexpr (Streams == 1) {
    frame.stream.resize(interleavedEncodeBound<1>(text.size()));
    FastBitWriter writer;
    const FastEncodeResult coded = fastEncode(encoder.get(), &writer, text, frame.stream);
    frame.stopBit = 8 * std::uint64_t{coded.produced} + writer.count;
    frame.stream.resize(fastDecodeReach(frame.stopBit));
  } else {
    frame.stream.resize(interleavedEncodeBound<Streams>(text.size()));
    InterleavedBits<Streams> bits;
    const InterleavedEncodeResult coded = interleavedEncode<Streams>(encoder.get(), text, frame.stream, &bits);
    std::copy(bits.begin(), bits.end(), frame.bits.begin());
    frame.stream.resize(coded.produced + INTERLEAVED_DECODE_PAD);
  }
  return frame;
}

template <unsigned Streams>
std::vector<CodedFrame> codedFrames(const Bytes& text, std::size_t frameBytes) {
  std::vector<CodedFrame> frames;
  for (std::size_t at = 0; at < text.size(); at += frameBytes) {
    frames.push_back(codedFrame<Streams>(std::span(text).subspan(at, std::min(frameBytes, text.size() - at))));
  }
  return frames;
}

template <unsigned Streams>
bool decodeFrame(const CodedFrame& frame, FastDecoder* decoder, std::span<std::uint8_t> out) {
  if constexpr (Streams == 1) {
    arrayTree tree;
    hzCanonicalTree(frame.lengths, &tree);
    fastDecoderInit(decoder, &tree);
    std::uint64_t bit = 0;
    std::size_t done = 0;
    while (bit < frame.stopBit) {
      const FastDecodeResult step = fastDecode(decoder, frame.stream.data(), bit, frame.stopBit, out.subspan(done));
      done += step.produced;
      bit = step.endBit;
    }
    return done == frame.length;
  } else {
    InterleavedBits<Streams> bits;
    std::copy_n(frame.bits.begin(), Streams, bits.begin());
    return fastDecoderInitLengths(decoder, frame.lengths) &&
           interleavedDecode<Streams>(decoder, frame.stream, bits, out.first(frame.length));
  }
}

template <unsigned Streams>
void frameDecode(benchmark::State& state, const Bytes& text, std::size_t frameBytes) {
  const std::vector<CodedFrame> frames = codedFrames<Streams>(text, frameBytes);
  auto decoder = std::make_unique<FastDecoder>();
  Bytes out(frameBytes + FAST_DECODE_MIN_ROOM);
  for (auto _ : state) {
    for (const CodedFrame& frame : frames) {
      if (!decodeFrame<Streams>(frame, decoder.get(), out)) state.SkipWithError("a frame did not decode");
    }
    benchmark::ClobberMemory();
  }
  benchtext::setBytes(state, text.size());
}

void BM_FrameDecode(benchmark::State& state) {
  const Bytes& text = textOf(state.range(1));
  const std::size_t frameBytes = static_cast<std::size_t>(state.range(2));
  switch (state.range(0)) {
    case 1: frameDecode<1>(state, text, frameBytes); break;
    case 2: frameDecode<2>(state, text, frameBytes); break;
    case 3: frameDecode<3>(state, text, frameBytes); break;
    case 4: frameDecode<4>(state, text, frameBytes); break;
    default: state.SkipWithError("no such stream count");
  }
}

constexpr std::int64_t HUFF0_BLOCK = 128 << 10;

void frameArgs(benchmark::internal::Benchmark* benchmark) {
  for (const std::int64_t streams : {1, 2, 3, 4}) {
    for (const std::int64_t generated : {0, 1}) {
      for (const std::int64_t frame : {std::int64_t{16} << 10, HUFF0_BLOCK, std::int64_t{16} << 20}) {
        benchmark->Args({streams, generated, frame});
      }
    }
  }
  benchmark->ArgNames({"streams", "generated", "frame"})->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_FrameDecode)->Apply(frameArgs);

// huff0's two simple functions, looked up in HUFF0_LIB.
struct Huff0 {
  using Compress = std::size_t (*)(void*, std::size_t, const void*, std::size_t);
  using Decompress = std::size_t (*)(void*, std::size_t, const void*, std::size_t);
  using IsError = unsigned (*)(std::size_t);
  Compress compress = nullptr;
  Decompress decompress = nullptr;
  Decompress decompress4X1 = nullptr;
  Decompress decompress4X2 = nullptr;
  IsError isError = nullptr;
  std::string absent;  // why huff0 cannot be timed, else empty

  static const Huff0& get() {
    static const Huff0 huff0 = load();
    return huff0;
  }

 private:
  static Huff0 load() {
    Huff0 loaded;
    const char* path = std::getenv("HUFF0_LIB");
    if (path == nullptr || *path == '\0') {
      loaded.absent = "HUFF0_LIB is not set (a shared library of huff0, see bench/frames.cpp)";
      return loaded;
    }
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      loaded.absent = std::string("HUFF0_LIB: ") + dlerror();
      return loaded;
    }
    loaded.compress = reinterpret_cast<Compress>(dlsym(library, "HUF_compress"));
    loaded.decompress = reinterpret_cast<Decompress>(dlsym(library, "HUF_decompress"));
    loaded.decompress4X1 = reinterpret_cast<Decompress>(dlsym(library, "HUF_decompress4X1"));
    loaded.decompress4X2 = reinterpret_cast<Decompress>(dlsym(library, "HUF_decompress4X2"));
    loaded.isError = reinterpret_cast<IsError>(dlsym(library, "HUF_isError"));
    if (loaded.compress == nullptr || loaded.decompress == nullptr || loaded.isError == nullptr ||
        loaded.decompress4X1 == nullptr || loaded.decompress4X2 == nullptr) {
      loaded.absent = std::string("HUFF0_LIB: ") + path +
                      " lacks HUF_compress, HUF_decompress, HUF_decompress4X1, HUF_decompress4X2 or HUF_isError";
    }
    return loaded;
  }
};

// huff0's blocks of text decoded by decompress.
void huff0Decode(benchmark::State& state, const Bytes& text, Huff0::Decompress decompress) {
  const Huff0& huff0 = Huff0::get();
  struct Block {
    std::size_t length;
    Bytes coded;
  };
  std::vector<Block> blocks;
  for (std::size_t at = 0; at < text.size(); at += HUFF0_BLOCK) {
    const std::size_t length = std::min<std::size_t>(HUFF0_BLOCK, text.size() - at);
    Bytes coded(2 * length + 1024);
    const std::size_t size = huff0.compress(coded.data(), coded.size(), text.data() + at, length);
    if (huff0.isError(size) != 0 || size < 2) {
      state.SkipWithError("huff0 did not code a block");
      return;
    }
    coded.resize(size);
    blocks.push_back(Block{length, std::move(coded)});
  }
  Bytes out(HUFF0_BLOCK);
  for (auto _ : state) {
    for (const Block& block : blocks) {
      const std::size_t size = decompress(out.data(), block.length, block.coded.data(), block.coded.size());
      if (size != block.length) state.SkipWithError("huff0 did not decode a block");
    }
    benchmark::ClobberMemory();
  }
  benchtext::setBytes(state, text.size());
}

void BM_Huff0Decode(benchmark::State& state) {
  const Huff0& huff0 = Huff0::get();
  if (!huff0.absent.empty()) {
    state.SkipWithError(huff0.absent.c_str());
    return;
  }
  huff0Decode(state, textOf(state.range(0)), huff0.decompress);
}
BENCHMARK(BM_Huff0Decode)->ArgName("generated")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Huff0Decode4X(benchmark::State& state) {
  const Huff0& huff0 = Huff0::get();
  if (!huff0.absent.empty()) {
    state.SkipWithError(huff0.absent.c_str());
    return;
  }
  huff0Decode(state, benchtext::text(), state.range(0) == 1 ? huff0.decompress4X1 : huff0.decompress4X2);
}
BENCHMARK(BM_Huff0Decode4X)->ArgName("symbols")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_FrameDecoderSetUp(benchmark::State& state) {
  FrequencyTable counts{};
  byteCountAdd(&counts, std::span(benchtext::text()).first(std::min<std::size_t>(HUFF0_BLOCK, benchtext::text().size())));
  const CodeLengths lengths = hzOptimalLengths(counts);
  auto decoder = std::make_unique<FastDecoder>();
  const bool throughTree = state.range(0) != 0;
  for (auto _ : state) {
    if (throughTree) {
      arrayTree tree;
      hzCanonicalTree(lengths, &tree);
      fastDecoderInit(decoder.get(), &tree);
    } else {
      benchmark::DoNotOptimize(fastDecoderInitLengths(decoder.get(), lengths));
    }
    benchmark::ClobberMemory();
  }
  state.SetLabel(throughTree ? "canonical tree, then fastDecoderInit" : "fastDecoderInitLengths");
}
BENCHMARK(BM_FrameDecoderSetUp)->ArgName("tree")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
