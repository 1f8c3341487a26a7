// Fuzz target, in memory: interleaved streams of any bytes and sizes, with a
// decoder from a tree or straight from code lengths.
//
// Input: byte 0 chooses the stream count (2, 3 or 4) and the decoder: one of
// fuzzTrees(), or the canonical code lengths of 256 counts that follow (the
// 256 bytes are also taken as raw code lengths, which the decoder must
// accept exactly when the frames' own check of lengths does).  Then the text
// length (2 bytes, little-endian, at most MAX_TEXT), a 2-byte bit count per
// stream, and the streams.
//
// The decoder must give the verdict and the bytes of a walk of the tree a
// bit at a time, which refuses a stream whose codes do not end exactly at
// its size with only 0 bits after it; and streams it accepts must be exactly
// what the encoder makes of the text they give.
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "codec/interleave.h"
#include "fuzz/fuzz_support.h"
#include "hz/lengths.h"

using namespace huff;

namespace {

constexpr std::size_t MAX_TEXT = 4096;
constexpr std::size_t TREES = 3;

struct Reader {
  std::span<const std::uint8_t> bytes;
  bool take(std::size_t count, std::span<const std::uint8_t>* taken) {
    if (bytes.size() < count) return false;
    *taken = bytes.first(count);
    bytes = bytes.subspan(count);
    return true;
  }
  bool take16(std::uint64_t* value) {
    std::span<const std::uint8_t> two;
    if (!take(2, &two)) return false;
    *value = two[0] | std::uint64_t{two[1]} << 8;
    return true;
  }
};

// The verdict of a walk of the tree a bit at a time, and the text when sound.
template <unsigned Streams>
bool walkedText(const arrayTree& tree, std::span<const std::uint8_t> data, const InterleavedBits<Streams>& bits,
                std::size_t length, std::vector<std::uint8_t>* text) {
  if (interleavedBytes<Streams>(bits) > data.size()) return false;
  text->assign(length, 0);
  std::uint64_t start = 0;
  for (unsigned k = 0; k < Streams; ++k) {
    const std::uint64_t end = start + bits[k];
    std::uint64_t at = start;
    for (std::size_t out = interleavedPartStart<Streams>(length, k); out < interleavedPartStart<Streams>(length, k + 1); ++out) {
      std::int16_t node = arrayTreeTop(&tree);
      while (inRange(tree.arrayTree[node].Left) && inRange(tree.arrayTree[node].Right)) {
        if (at >= end) return false;
        const bool right = ((data[at / 8] >> (at % 8)) & 1) != 0;
        node = right ? tree.arrayTree[node].Right : tree.arrayTree[node].Left;
        ++at;
      }
      (*text)[out] = static_cast<std::uint8_t>(tree.arrayTree[node].Node);
    }
    if (at != end || (end % 8 != 0 && (data[end / 8] >> (end % 8)) != 0)) return false;
    start = 8 * (end / 8 + (end % 8 != 0));
  }
  return true;
}

template <unsigned Streams>
void check(const arrayTree& tree, const FastDecoder& decoder, Reader in) {
  std::uint64_t length = 0;
  if (!in.take16(&length)) return;
  length %= MAX_TEXT + 1;
  InterleavedBits<Streams> bits{};
  for (std::uint64_t& size : bits) {
    if (!in.take16(&size)) return;
  }
  std::vector<std::uint8_t> data(in.bytes.begin(), in.bytes.end());
  data.resize(data.size() + INTERLEAVED_DECODE_PAD, 0);

  std::vector<std::uint8_t> text(length, 0xAA);
  const bool sound = interleavedDecode<Streams>(&decoder, data, bits, text);
  std::vector<std::uint8_t> walked;
  const bool walkedSound = walkedText<Streams>(tree, in.bytes, bits, length, &walked);
  if (sound != walkedSound) {
    fuzzFail(std::string("the decoder says ") + (sound ? "sound" : "unsound") + ", the walk of the tree " +
             (walkedSound ? "sound" : "unsound"));
  }
  if (!sound) return;
  if (text != walked) fuzzFail("the decoder and the walk of the tree give different texts");

  auto encoder = std::make_unique<FastEncoder>();
  fastEncoderInit(encoder.get(), &tree);
  std::vector<std::uint8_t> again(interleavedEncodeBound<Streams>(text.size()));
  InterleavedBits<Streams> againBits{};
  const InterleavedEncodeResult coded = interleavedEncode<Streams>(encoder.get(), text, again, &againBits);
  if (!coded.complete || againBits != bits || coded.produced != interleavedBytes<Streams>(bits) ||
      std::memcmp(again.data(), data.data(), coded.produced) != 0) {
    fuzzFail("accepted streams are not what the encoder makes of their text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > FUZZ_MAX_INPUT) return 0;
  const unsigned streams = 2 + data[0] % 3;
  const unsigned source = data[0] / 3 % (TREES + 1);
  Reader in{std::span(data + 1, size - 1)};

  static std::vector<std::unique_ptr<FastDecoder>> treeDecoders;
  if (treeDecoders.empty()) {
    for (const arrayTree& tree : fuzzTrees()) {
      treeDecoders.push_back(std::make_unique<FastDecoder>());
      fastDecoderInit(treeDecoders.back().get(), &tree);
    }
  }
  const arrayTree* tree = nullptr;
  const FastDecoder* decoder = nullptr;
  arrayTree canonical;
  static const std::unique_ptr<FastDecoder> fromLengths = std::make_unique<FastDecoder>();
  if (source < TREES) {
    tree = &fuzzTrees()[source];
    decoder = treeDecoders[source].get();
  } else {
    std::span<const std::uint8_t> raw;
    if (!in.take(256, &raw)) return 0;
    CodeLengths lengths{};
    FrequencyTable counts{};
    for (std::size_t b = 0; b < 256; ++b) {
      lengths[b] = raw[b];
      counts[b] = raw[b];
    }
    const bool whole = !codeLengthsCheck(lengths).failed();
    if (fastDecoderInitLengths(fromLengths.get(), lengths) != whole) {
      fuzzFail(std::string("the decoder ") + (whole ? "refuses" : "accepts") + " raw lengths that the check " +
               (whole ? "accepts" : "refuses"));
    }
    lengths = hzOptimalLengths(counts);
    if (codeLengthsCheck(lengths).failed()) return 0;
    if (!fastDecoderInitLengths(fromLengths.get(), lengths)) fuzzFail("the decoder refuses optimal lengths");
    hzCanonicalTree(lengths, &canonical);
    tree = &canonical;
    decoder = fromLengths.get();
  }
  switch (streams) {
    case 2: check<2>(*tree, *decoder, in); break;
    case 3: check<3>(*tree, *decoder, in); break;
    default: check<4>(*tree, *decoder, in); break;
  }
  return 0;
}
