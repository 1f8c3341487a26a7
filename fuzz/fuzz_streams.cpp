// Fuzz target: the library's Encoder and Decoder against encode and decode.
//
// The first byte picks the tree (the three of fuzzTrees, each through its
// image, or the canonical chain whose codes run from 1 to 255 bits) and seeds
// the cuts; the rest is both a packed stream and a text.  The Decoder given
// the stream in pieces of 1 to 64 bytes must give what decode gives (or
// refuse it as decode does), and so must the Encoder given the text: the
// stream's held-back end and the bits of a partial byte cross every cut.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "arraytree/treefile.h"
#include "fuzz/fuzz_support.h"
#include "huff/huff.h"

using namespace huff;

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::vector<huff::Tree>& trees() {
  static const std::vector<huff::Tree> made = [] {
    std::vector<huff::Tree> all;
    for (const huff::arrayTree& tree : fuzzTrees()) {
      Bytes image(huff::TREE_FILE_BYTES);
      huff::arrayTreeToImage(&tree, image.data());
      all.push_back(huff::Tree::fromImage(image));
    }
    std::array<std::uint8_t, 256> chain{};
    for (int byte = 0; byte < 256; ++byte) chain[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(byte < 255 ? byte + 1 : 255);
    all.push_back(huff::Tree::fromCodeLengths(chain));
    return all;
  }();
  return made;
}

// The result of a call, or the code of the Error it threw.
struct Outcome {
  Bytes bytes;
  std::optional<huff::ErrorCode> refused;
  bool operator==(const Outcome&) const = default;
};

template <class Call>
Outcome outcomeOf(const Call& call) {
  try {
    return {call(), std::nullopt};
  } catch (const huff::Error& error) {
    return {{}, error.code()};
  }
}

template <class Coder>
Bytes inPieces(Coder* coder, std::span<const std::uint8_t> input, std::uint32_t seed) {
  Bytes out;
  while (!input.empty()) {
    seed = seed * 1103515245 + 12345;
    const std::size_t piece = std::min<std::size_t>(input.size(), 1 + (seed >> 16) % 64);
    const Bytes part = coder->update(input.first(piece));
    out.insert(out.end(), part.begin(), part.end());
    input = input.subspan(piece);
  }
  const Bytes end = coder->finish();
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > FUZZ_MAX_INPUT) return 0;
  const huff::Tree& tree = trees()[data[0] % trees().size()];
  const std::uint32_t seed = data[0];
  const std::span<const std::uint8_t> input(data + 1, size - 1);

  huff::Decoder decoder(tree);
  const Outcome whole = outcomeOf([&] { return huff::decode(input, tree); });
  const Outcome pieces = outcomeOf([&] { return inPieces(&decoder, input, seed); });
  if (!(whole == pieces)) fuzzFail("the Decoder in pieces differs from decode");

  huff::Encoder encoder(tree);
  const Bytes encoded = huff::encode(input, tree);
  if (inPieces(&encoder, input, seed) != encoded) fuzzFail("the Encoder in pieces differs from encode");
  return 0;
}
