// Fuzz target, in memory: the input is the image of a tree file.
//
// The one parser of every tree-file load takes the bytes, loaded over the
// built-in tree as huff does; a refused image must leave the record as it was.
// A tree that loads then goes through the check, and a tree that passes it
// must be one that the coders can use: every leaf's code from the per-bit
// code generation must match the fast encoder's code word, and must decode
// back to its byte.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "arraytree/codes.h"
#include "arraytree/treecheck.h"
#include "arraytree/treefile.h"
#include "codec/fastdecode.h"
#include "codec/fastencode.h"
#include "codec/mytree.h"
#include "fuzz/fuzz_support.h"
#include "messages/failurewords.h"

using namespace huff;

namespace {
const char* decodeCursor = nullptr;
char nextFromString() { return *decodeCursor == '\0' ? '0' : *decodeCursor++; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > FUZZ_MAX_INPUT) return 0;
  static arrayTree tree;
  tree = mytree_data;
  const huff::Failure loaded = huff::arrayTreeLoadImage(&tree, std::span<const unsigned char>(data, size));
  if (loaded.failed()) {
    const std::string refused = huff::refusalWords(loaded, "image");
    if (std::memcmp(&tree, &mytree_data, sizeof tree) != 0) fuzzFail("a refused image changed the record: " + refused);
    if (size >= static_cast<std::size_t>(TREE_FILE_BYTES)) {
      std::int16_t count = 0;
      std::memcpy(&count, data, 2);
      if (count <= TREE_NODES) fuzzFail("a whole image was refused: " + refused);
    }
    return 0;
  }
  if (arrayTreeCheck(&tree).failed()) return 0;

  static CodeTable table;
  for (auto& entry : table) entry[0] = '\0';
  arrayTreeMakeCodes(&tree, arrayTreeTop(&tree), &table, "");
  static FastEncoder encoder;
  fastEncoderInit(&encoder, &tree);
  std::array<bool, 256> present{};
  arrayTreeLeafSymbols(&tree, &present);
  for (int byte = 0; byte < 256; ++byte) {
    const char* code = table[byte].data();
    const std::size_t length = std::strlen(code);
    const FastCodeWord& word = encoder.codes[byte];
    if (!present[byte]) {
      if (length != 0 || word.length != 0) fuzzFail("a byte without a leaf has a code: " + std::to_string(byte));
      continue;
    }
    if (length == 0 || length > FAST_CODE_MAX_BITS || word.length != length) {
      fuzzFail("code lengths differ for byte " + std::to_string(byte));
    }
    for (std::size_t k = 0; k < length; ++k) {
      const bool right = ((word.bits[k / 64] >> (k % 64)) & 1u) != 0;
      if (right != (code[k] == '1')) fuzzFail("codes differ for byte " + std::to_string(byte));
    }
    decodeCursor = code;
    const char decoded = arrayTreeDecodeIter(&tree, arrayTreeTop(&tree), nextFromString);
    // Two leaves may hold one byte; the code given is that of the later one.
    if (static_cast<unsigned char>(decoded) != byte || *decodeCursor != '\0') {
      fuzzFail("the code of byte " + std::to_string(byte) + " does not decode to it");
    }
  }
  return 0;
}
