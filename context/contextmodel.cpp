// The context model's record and its checks (see contextmodel.h).
#include "context/contextmodel.h"

#include <algorithm>

namespace huff {

// Puts a tree's codes in order, derives a model's alphabet and longest code, and decides whether a
// model is sound and whether it can code a given text. No state is kept between calls. The
// soundness check goes through the trees first and then takes their joint alphabet, which tells
// which map entries have to name a tree. The coverage test follows the text itself, from context
// through map to tree, and so also copes with a map that was not checked.
ContextCanonical contextCanonical(const ContextLengths& lengths) {
  // A counting sort by length; within a length, bytes stay in order.
  std::array<unsigned, CONTEXT_CODE_BITS_MAX + 2> at{};
  for (const std::uint8_t length : lengths) ++at[length + 1u];
  at[1] = 0;  // no room for the bytes without a code, which are passed over
  // After the sums, at[length] counts the shorter codes, which is the first place for that length.
  // With lengths a=2, b=1, c=2, at[1] is 0 and at[2] is 1, so b gets place 0, a place 1 and c
  // place 2.
  for (unsigned length = 2; length <= CONTEXT_CODE_BITS_MAX + 1; ++length) at[length] += at[length - 1];
  ContextCanonical codes;
  for (int byte = 0; byte < 256; ++byte) {
    const unsigned length = lengths[byte];
    if (length == 0) continue;
    const unsigned place = at[length]++;
    codes.byte[place] = static_cast<std::uint8_t>(byte);
    codes.length[place] = static_cast<std::uint8_t>(length);
  }
  // Each at[length] has moved on to the end of its run, so the entry of the longest length is the
  // total. Places from count on are left unset.
  codes.count = at[CONTEXT_CODE_BITS_MAX];
  return codes;
}

unsigned contextLongestCode(const ContextModel& model) {
  unsigned longest = 0;
  for (const ContextLengths& tree : model.trees) {
    for (const std::uint8_t length : tree) longest = std::max<unsigned>(longest, length);
  }
  return longest;
}

std::array<bool, 256> contextAlphabet(const ContextModel& model) {
  std::array<bool, 256> present{};
  for (const ContextLengths& tree : model.trees) {
    for (int byte = 0; byte < 256; ++byte) present[byte] = present[byte] || tree[byte] > 0;
  }
  return present;
}

static Failure unsound(Refusal why) { return Failure{.code = Failed::LengthsRefused, .refusal = why}; }

// Kraft's sum in units of 2^-CONTEXT_CODE_BITS_MAX: exactly one whole tree.
static Failure treeCheck(const ContextLengths& tree) {
  std::uint32_t kraft = 0;
  int codes = 0;
  for (const std::uint8_t length : tree) {
    if (length == 0) continue;
    // This comes before the shift, whose unsigned count would wrap round for a longer length.
    if (length > CONTEXT_CODE_BITS_MAX) return unsound(Refusal::LengthsUnsound);
    kraft += std::uint32_t{1} << (CONTEXT_CODE_BITS_MAX - length);
    ++codes;
  }
  // A lone code would also fail the sum below; testing it first gives it its own refusal. Lengths
  // 1, 2, 2 pass both: 2048 + 1024 + 1024 = 4096.
  if (codes < 2) return unsound(Refusal::FewerThanTwoCodes);
  if (kraft != std::uint32_t{1} << CONTEXT_CODE_BITS_MAX) return unsound(Refusal::NotWhole);
  return {};
}

Failure contextModelCheck(const ContextModel& model) {
  if (model.trees.empty() || model.trees.size() > CONTEXT_TREES_MAX) return unsound(Refusal::LengthsUnsound);
  if (model.source > CONTEXT_SOURCE_LAST) return unsound(Refusal::LengthsUnsound);
  for (const ContextLengths& tree : model.trees) HUFF_FORWARD_IF_FAILED(treeCheck(tree));
  const std::array<bool, 256> present = contextAlphabet(model);
  for (unsigned context = 0; context < 256; ++context) {
    if (contextOccurs(model, present, context) && model.map[context] >= model.trees.size()) {
      return unsound(Refusal::LengthsUnsound);
    }
  }
  return {};
}

// The stored form writes and reads map entries by this same test, so changing it changes the
// format.
bool contextOccurs(const ContextModel& model, const std::array<bool, 256>& alphabet, unsigned context) {
  return model.source == ContextSource::Beside || context == CONTEXT_FIRST || alphabet[context];
}

bool contextModelCovers(const ContextModel& model, std::span<const std::uint8_t> text,
                        std::span<const std::uint8_t> beside) {
  const bool fromBeside = model.source == ContextSource::Beside;
  if (fromBeside && beside.size() != text.size()) return false;
  for (unsigned part = 0; part < CONTEXT_STREAMS; ++part) {
    std::uint8_t context = CONTEXT_FIRST;
    const std::size_t end = contextPartStart(text.size(), part + 1);
    for (std::size_t at = contextPartStart(text.size(), part); at < end; ++at) {
      if (fromBeside) context = beside[at];
      // The map entry is compared with the number of trees before it is used as an index.
      if (model.map[context] >= model.trees.size() || model.trees[model.map[context]][text[at]] == 0) return false;
      context = text[at];
    }
  }
  return true;
}

}  // namespace huff
