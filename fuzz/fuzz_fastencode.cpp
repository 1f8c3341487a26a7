// Fuzz target, in memory: the input is a text, the first byte choosing the
// tree (one of the fixed trees, or the chain tree of an empty text, whose
// codes run to 255 bits).
//
// The fast encoder, fed the text in pieces of sizes the input chooses and
// given just the output room it asks for, must write the very bytes of the
// per-bit reference: each byte's code string from the per-bit code generation,
// one bit at a time, with the bit file's last byte and trailer.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "arraytree/codes.h"
#include "codec/fastdecode.h"
#include "codec/fastencode.h"
#include "fuzz/fuzz_support.h"

using namespace huff;

namespace {

std::vector<std::uint8_t> perBitEncode(const CodeTable& table, std::span<const std::uint8_t> text) {
  // Room for the longest codes; the bits are set one at a time.
  std::vector<std::uint8_t> packed(text.size() * FAST_CODE_MAX_BITS / 8 + 2, 0);
  std::size_t bit = 0;
  for (const std::uint8_t byte : text) {
    for (const char* step = table[byte].data(); *step != '\0'; ++step, ++bit) {
      if (*step == '1') packed[bit / 8] = static_cast<std::uint8_t>(packed[bit / 8] | (1u << (bit % 8)));
    }
  }
  const unsigned count = static_cast<unsigned>(bit % 8);
  packed.resize((bit + 7) / 8);
  packed.push_back(static_cast<std::uint8_t>(count > 0 ? count : 8));
  return packed;
}

std::vector<std::uint8_t> fastEncodeAll(const FastEncoder& encoder, std::span<const std::uint8_t> text,
                                        std::uint8_t pieceSeed) {
  std::vector<std::uint8_t> packed;
  std::vector<std::uint8_t> out(FAST_ENCODE_MIN_ROOM + (pieceSeed & 0x3Fu) * 16);
  FastBitWriter writer;
  std::size_t piece = 1 + pieceSeed;
  while (!text.empty()) {
    const std::span<const std::uint8_t> part = text.first(piece < text.size() ? piece : text.size());
    std::span<const std::uint8_t> rest = part;
    while (!rest.empty()) {
      const FastEncodeResult coded = fastEncode(&encoder, &writer, rest, out);
      packed.insert(packed.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(coded.produced));
      rest = rest.subspan(coded.consumed);
      if (coded.missing >= 0) fuzzFail("a full tree has no code for " + std::to_string(coded.missing));
    }
    text = text.subspan(part.size());
    piece = piece * 3 % 1021 + 1;
  }
  std::uint8_t ending[2];
  const std::size_t written = fastEncodeFinish(&writer, ending);
  packed.insert(packed.end(), ending, ending + written);
  return packed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > FUZZ_MAX_INPUT) return 0;
  static std::vector<arrayTree> trees;
  static std::vector<CodeTable> tables;
  static std::vector<FastEncoder> encoders;
  if (trees.empty()) {
    trees = fuzzTrees();
    trees.push_back(fuzzHuffmanTree(FrequencyTable{}));
    tables.resize(trees.size());
    encoders.resize(trees.size());
    for (std::size_t t = 0; t < trees.size(); ++t) {
      arrayTreeMakeCodes(&trees[t], arrayTreeTop(&trees[t]), &tables[t], "");
      fastEncoderInit(&encoders[t], &trees[t]);
    }
  }
  const std::span<const std::uint8_t> text(data + 1, size - 1);
  const std::size_t which = data[0] % trees.size();
  const CodeTable* table = &tables[which];
  const FastEncoder* encoder = &encoders[which];
  if (perBitEncode(*table, text) != fastEncodeAll(*encoder, text, data[0])) {
    fuzzFail("tree " + std::to_string(which) + ": the packed bytes differ");
  }
  return 0;
}
