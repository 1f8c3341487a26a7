// Fuzz target, in memory: the input is a packed file, the first byte choosing
// the tree.
//
// The fast decoder, run over the whole buffer as the fast engine runs it on a
// file that has ended, must give the very bytes of the per-bit reference: a
// bit reader with the bit file's end rule and one tree step per bit.  Every
// input is decoded twice, with its own trailer and with a trailer in 0 to 9
// chosen by the input, so that the fuzzer meets every trailer case often.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "arraytree/codes.h"
#include "codec/fastdecode.h"
#include "files/packedstream.h"
#include "fuzz/fuzz_support.h"

using namespace huff;

namespace {

// The bit file's reading of a packed file that is wholly in memory: the last
// byte is the trailer, and the end comes after its count of bits in the byte
// before it (one bit is always read).
struct MemoryBits {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
  unsigned bit = 0;
  bool ended = false;

  int read() {
    const int value = (bytes[position] >> bit) & 1;
    if (++bit == 8) {
      bit = 0;
      ++position;
    }
    const std::size_t length = bytes.size();
    if ((position == length - 2 && bit >= bytes[length - 1]) || position == length - 1) ended = true;
    return value;
  }
};

MemoryBits* source = nullptr;
char nextBit() { return source->ended ? '0' : (source->read() != 0 ? '1' : '0'); }

std::string perBitDecode(const arrayTree& tree, std::span<const std::uint8_t> packed) {
  MemoryBits bits{packed};
  source = &bits;
  std::string text;
  while (!bits.ended) text += arrayTreeDecodeIter(&tree, arrayTreeTop(&tree), nextBit);
  return text;
}

std::string fastDecodeAll(const FastDecoder& decoder, std::span<const std::uint8_t> packed) {
  const std::uint64_t stopBit = packedValidBits(packed.size(), packed.back(), true);
  std::vector<std::uint8_t> bytes(fastDecodeReach(stopBit) + packed.size(), 0);
  std::memcpy(bytes.data(), packed.data(), packed.size());
  packedClearFromBit(bytes, stopBit);

  std::string text;
  std::vector<std::uint8_t> out(4 * FAST_DECODE_MIN_ROOM);
  std::uint64_t bit = 0;
  while (bit < stopBit) {
    const FastDecodeResult decoded = fastDecode(&decoder, bytes.data(), bit, stopBit, out);
    text.append(reinterpret_cast<const char*>(out.data()), decoded.produced);
    if (decoded.endBit <= bit && decoded.produced == 0) fuzzFail("the fast decoder made no progress");
    bit = decoded.endBit;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || size > FUZZ_MAX_INPUT) return 0;
  const std::vector<arrayTree>& trees = fuzzTrees();
  static std::vector<FastDecoder> decoders;
  if (decoders.empty()) {
    decoders.resize(trees.size());
    for (std::size_t t = 0; t < trees.size(); ++t) fastDecoderInit(&decoders[t], &trees[t]);
  }
  const std::size_t which = data[0] % trees.size();
  std::vector<std::uint8_t> packed(data + 1, data + size);
  for (int round = 0; round < 2; ++round) {
    if (round == 1) packed.back() = static_cast<std::uint8_t>(data[0] / trees.size() % 10);
    const std::string slow = perBitDecode(trees[which], packed);
    const std::string fast = fastDecodeAll(decoders[which], packed);
    if (slow != fast) {
      fuzzFail("tree " + std::to_string(which) + ", trailer " + std::to_string(packed.back()) + ": " +
               std::to_string(slow.size()) + " bytes per bit, " + std::to_string(fast.size()) + " fast");
    }
  }
  return 0;
}
