// The stored form of context models (see contextstore.h).
#include "context/contextstore.h"

#include <algorithm>
#include <array>
#include <bit>

#include "huffman/codelengths.h"

namespace huff {

namespace {

// Writes a context model as bytes, computes that size without writing, and reads the bytes back
// with checks. A byte of tree count and source and a bitmap of the alphabet come first; then, as
// one run of bits, the longest length, a small prefix code for the length values, each tree's
// lengths in that code, and the map. The sizing, writing and reading functions walk these parts in
// the same order and skip the same bytes and contexts, so a change to one has to be made in all
// three. The reader needs the alphabet and the value code before it can make sense of the trees.
constexpr unsigned LONGEST_FIELD_BITS = 4;
constexpr unsigned VALUE_LENGTH_BITS = 3;
// The largest number a field of VALUE_LENGTH_BITS holds, so the two change together.
constexpr unsigned VALUE_CODE_MAX = 7;
// Length 0 is a value too: a byte of the alphabet may lack a code in some of the trees.
constexpr unsigned VALUES_MAX = CONTEXT_CODE_BITS_MAX + 1;

// Enough bits for the highest tree index: 5 trees have indices up to 4 and take 3 bits, and one
// tree takes none. The field can then hold 5 to 7 as well, which the reader leaves to
// contextModelCheck to refuse.
unsigned mapBits(std::size_t trees) { return trees > 1 ? static_cast<unsigned>(std::bit_width(trees - 1)) : 0; }

// The code of the length values: canonical codes of the given lengths.
struct ValueCode {
  std::array<std::uint8_t, VALUES_MAX> length{};  // 0: not used
  std::array<std::uint16_t, VALUES_MAX> code{};
  unsigned values = 0;  // L + 1
  bool single = false;  // one value alone, which takes no bits

  // Codes count up within a length and double at the next, in order of value, so the lengths alone
  // let the reader rebuild them. Lengths 2, 1, 2 for values 0, 1, 2 give value 1 the code 0, value
  // 0 the code 10 and value 2 the code 11.
  void assignCodes() {
    unsigned next = 0;
    for (unsigned bits = 1; bits <= VALUE_CODE_MAX; ++bits) {
      for (unsigned value = 0; value < values; ++value) {
        if (length[value] == bits) code[value] = static_cast<std::uint16_t>(next++);
      }
      next <<= 1;
    }
  }
  unsigned bitsOf(unsigned value) const { return single ? 0 : length[value]; }
};

// Counts only bytes of the alphabet, as no others are stored. The sizing and writing functions
// both call this with the same arguments, which keeps the computed size equal to the bytes
// written. Lengths above CONTEXT_CODE_BITS_MAX would index past counts.
ValueCode valueCodeFor(const ContextModel& model, const std::array<bool, 256>& alphabet, unsigned longest) {
  ValueCode code;
  code.values = longest + 1;
  std::array<std::uint64_t, VALUES_MAX> counts{};
  for (const ContextLengths& tree : model.trees) {
    for (int byte = 0; byte < 256; ++byte) {
      if (alphabet[byte]) ++counts[tree[byte]];
    }
  }
  std::vector<std::uint64_t> used;
  std::vector<unsigned> usedValue;
  for (unsigned value = 0; value < code.values; ++value) {
    if (counts[value] == 0) continue;
    used.push_back(counts[value]);
    usedValue.push_back(value);
  }
  // Happens when each tree gives the whole alphabet one length, as one tree of 256 codes of 8 bits
  // does. The length 1 set here only marks which value it is; the trees then add no bits.
  if (used.size() == 1) {
    code.single = true;
    code.length[usedValue[0]] = 1;
    return code;
  }
  // At most 13 values are in use and 7 bits have room for 128 codes, so the limit can be met. The
  // lengths come back in the order of used, and usedValue leads back to the values.
  std::vector<int> lengths(used.size());
  (void)codeLengthsWithin(used, VALUE_CODE_MAX, lengths);
  for (std::size_t k = 0; k < used.size(); ++k) code.length[usedValue[k]] = static_cast<std::uint8_t>(lengths[k]);
  code.assignCodes();
  return code;
}

class BitPutter {
 public:
  explicit BitPutter(std::vector<std::uint8_t>* bytes) : bytes_(bytes) {}
  // The highest bit goes first and fills each byte from the top; with 0 bits nothing is written,
  // as for the map of one tree.
  void put(std::uint32_t value, unsigned bits) {
    for (unsigned k = bits; k > 0; --k) {
      pending_ = static_cast<std::uint8_t>(pending_ << 1 | ((value >> (k - 1)) & 1));
      if (++count_ == 8) {
        bytes_->push_back(pending_);
        pending_ = 0;
        count_ = 0;
      }
    }
  }
  // Needed after the last put, or the bits of an unfilled byte are lost. Three pending bits 101
  // become 10100000.
  void finish() {
    if (count_ > 0) bytes_->push_back(static_cast<std::uint8_t>(pending_ << (8 - count_)));
    count_ = 0;
  }

 private:
  std::vector<std::uint8_t>* bytes_;
  std::uint8_t pending_ = 0;
  unsigned count_ = 0;
};

class BitTaker {
 public:
  BitTaker(std::span<const std::uint8_t> bytes, std::size_t from) : bytes_(bytes), bit_(8 * from) {}
  // False once the bytes end.
  bool take(unsigned bits, std::uint32_t* value) {
    std::uint32_t read = 0;
    for (unsigned k = 0; k < bits; ++k, ++bit_) {
      if (bit_ / 8 >= bytes_.size()) return false;
      read = read << 1 | ((bytes_[bit_ / 8] >> (7 - bit_ % 8)) & 1);
    }
    *value = read;
    return true;
  }
  // The bits to the end of the byte: false unless all 0.
  bool paddingZero() const {
    // At a byte boundary there is no padding, and bit_ / 8 may already lie past the end.
    if (bit_ % 8 == 0) return true;
    return (bytes_[bit_ / 8] & ((1u << (8 - bit_ % 8)) - 1)) == 0;
  }
  std::size_t bytesUsed() const { return (bit_ + 7) / 8; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t bit_;
};

Failure refused(Refusal why) { return Failure{.code = Failed::LengthsRefused, .refusal = why}; }

}  // namespace

std::size_t contextModelBytes(const ContextModel& model) {
  const std::array<bool, 256> alphabet = contextAlphabet(model);
  const unsigned longest = contextLongestCode(model);
  const ValueCode code = valueCodeFor(model, alphabet, longest);
  // Every value from 0 to the longest has a length field, used or not: a longest code of 11 gives
  // 4 + 3 * 12 = 40 bits.
  std::uint64_t bits = LONGEST_FIELD_BITS + VALUE_LENGTH_BITS * code.values;
  for (const ContextLengths& tree : model.trees) {
    for (int byte = 0; byte < 256; ++byte) {
      if (alphabet[byte]) bits += code.bitsOf(tree[byte]);
    }
  }
  const unsigned perContext = mapBits(model.trees.size());
  for (unsigned context = 0; context < 256; ++context) {
    if (contextOccurs(model, alphabet, context)) bits += perContext;
  }
  return 1 + CONTEXT_ALPHABET_BYTES + static_cast<std::size_t>((bits + 7) / 8);
}

void contextPutModel(const ContextModel& model, std::vector<std::uint8_t>* bytes) {
  const std::array<bool, 256> alphabet = contextAlphabet(model);
  const unsigned longest = contextLongestCode(model);
  const ValueCode code = valueCodeFor(model, alphabet, longest);
  // The count is stored less one so that 64 trees fit in six bits, below the two of the source: 16
  // trees with Beside give 15 + 64 = 79.
  bytes->push_back(static_cast<std::uint8_t>((model.trees.size() - 1) | static_cast<unsigned>(model.source) << 6));
  std::array<std::uint8_t, CONTEXT_ALPHABET_BYTES> present{};
  for (int byte = 0; byte < 256; ++byte) {
    // The bitmap fills each byte from its lowest bit, the opposite of BitPutter: byte 65 is bit 1
    // of present[8].
    if (alphabet[byte]) present[byte / 8] = static_cast<std::uint8_t>(present[byte / 8] | 1u << (byte % 8));
  }
  bytes->insert(bytes->end(), present.begin(), present.end());
  BitPutter out(bytes);
  out.put(longest, LONGEST_FIELD_BITS);
  for (unsigned value = 0; value < code.values; ++value) out.put(code.length[value], VALUE_LENGTH_BITS);
  for (const ContextLengths& tree : model.trees) {
    for (int byte = 0; byte < 256; ++byte) {
      if (alphabet[byte] && !code.single) out.put(code.code[tree[byte]], code.length[tree[byte]]);
    }
  }
  const unsigned perContext = mapBits(model.trees.size());
  for (unsigned context = 0; context < 256; ++context) {
    if (contextOccurs(model, alphabet, context)) out.put(model.map[context], perContext);
  }
  out.finish();
}

// The code of the length values as stored: a whole canonical code, or one
// value alone.
static Failure readValueCode(BitTaker* in, ValueCode* code) {
  std::uint32_t longest = 0;
  if (!in->take(LONGEST_FIELD_BITS, &longest)) return refused(Refusal::LengthsCutShort);
  if (longest == 0 || longest > CONTEXT_CODE_BITS_MAX) return refused(Refusal::LengthsUnsound);
  code->values = longest + 1;
  unsigned used = 0;
  std::uint32_t kraft = 0;
  for (unsigned value = 0; value < code->values; ++value) {
    std::uint32_t length = 0;
    if (!in->take(VALUE_LENGTH_BITS, &length)) return refused(Refusal::LengthsCutShort);
    code->length[value] = static_cast<std::uint8_t>(length);
    if (length == 0) continue;
    ++used;
    // Kraft's sum in units of 2^-7: lengths 1, 2, 2 give 64 + 32 + 32 = 128, a whole code.
    kraft += 1u << (VALUE_CODE_MAX - length);
  }
  // A value alone is accepted only with length 1, as the writer stores it.
  code->single = used == 1 && kraft == 1u << (VALUE_CODE_MAX - 1);
  if (!code->single && (used < 2 || kraft != 1u << VALUE_CODE_MAX)) return refused(Refusal::LengthsUnsound);
  code->assignCodes();
  return {};
}

// Adds a bit at a time until a code of that length matches. As readValueCode admits only whole
// codes, a false result means that the bytes ended, and the caller reports it so.
static bool readValue(BitTaker* in, const ValueCode& code, std::uint8_t* value) {
  if (code.single) {
    for (unsigned v = 0; v < code.values; ++v) {
      if (code.length[v] != 0) *value = static_cast<std::uint8_t>(v);
    }
    return true;
  }
  std::uint32_t read = 0;
  for (unsigned bits = 1; bits <= VALUE_CODE_MAX; ++bits) {
    std::uint32_t bit = 0;
    if (!in->take(1, &bit)) return false;
    read = read << 1 | bit;
    for (unsigned v = 0; v < code.values; ++v) {
      if (code.length[v] == bits && code.code[v] == read) {
        *value = static_cast<std::uint8_t>(v);
        return true;
      }
    }
  }
  return false;  // a whole code has no longer codes
}

// Reads into a model of its own and hands it over, with the count of bytes used, only after the
// last check, so a refusal leaves the caller's model and used as they were.
Failure contextGetModel(std::span<const std::uint8_t> bytes, ContextModel* model, std::size_t* used) {
  if (bytes.size() < 1 + CONTEXT_ALPHABET_BYTES) return refused(Refusal::LengthsCutShort);
  ContextModel read;
  read.source = static_cast<ContextSource>(bytes[0] >> 6);
  if (read.source > CONTEXT_SOURCE_LAST) return refused(Refusal::LengthsUnsound);
  read.trees.resize((bytes[0] & 63u) + 1);
  std::array<bool, 256> alphabet{};
  for (int byte = 0; byte < 256; ++byte) alphabet[byte] = (bytes[1 + byte / 8] >> (byte % 8) & 1) != 0;
  BitTaker in(bytes, 1 + CONTEXT_ALPHABET_BYTES);
  ValueCode code;
  HUFF_FORWARD_IF_FAILED(readValueCode(&in, &code));
  for (ContextLengths& tree : read.trees) {
    tree.fill(0);
    for (int byte = 0; byte < 256; ++byte) {
      if (alphabet[byte] && !readValue(&in, code, &tree[byte])) return refused(Refusal::LengthsCutShort);
    }
  }
  const unsigned perContext = mapBits(read.trees.size());
  for (unsigned context = 0; context < 256; ++context) {
    // A context that cannot occur has no stored entry, and its map entry stays 0.
    if (!contextOccurs(read, alphabet, context)) continue;
    std::uint32_t tree = 0;
    if (!in.take(perContext, &tree)) return refused(Refusal::LengthsCutShort);
    read.map[context] = static_cast<std::uint8_t>(tree);
  }
  if (!in.paddingZero()) return refused(Refusal::LengthsUnsound);
  // The alphabet stored must be the trees' own, so that a model has one
  // stored form.
  if (contextAlphabet(read) != alphabet) return refused(Refusal::LengthsUnsound);
  HUFF_FORWARD_IF_FAILED(contextModelCheck(read));
  // The writer stores the longest length the trees really have, so a larger one, say 12 over trees
  // that stop at 9, is refused.
  if (contextLongestCode(read) != code.values - 1) return refused(Refusal::LengthsUnsound);
  *used = in.bytesUsed();
  *model = std::move(read);
  return {};
}

}  // namespace huff
