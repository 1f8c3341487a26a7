// See english_text.h.  The vocabulary is made from the seed first, then words
// are drawn from it by rank: rank r comes up with weight 1 / (r + 1).
#include "support/english_text.h"

#include <algorithm>
#include <array>
#include <string>

#include "support/splitmix64.h"

namespace testtext {
namespace {

class Rng : public testsupport::SplitMix64 {
 public:
  using SplitMix64::SplitMix64;
  // Uniform in [0, bound).
  std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(((next() >> 32) * bound) >> 32); }
};

// Letter weights per ten thousand, roughly those of English prose.
constexpr std::array<int, 26> LETTER_WEIGHTS = {817, 149, 278, 425, 1270, 223, 202, 609, 697, 15, 77, 403, 241,
                                                675, 751, 193, 10,  599, 633, 906, 276, 98,  236, 15,  197, 7};
constexpr std::size_t VOCABULARY = 6000;

class WeightedPick {
 public:
  template <typename Weights>
  explicit WeightedPick(const Weights& weights) {
    double total = 0;
    for (double weight : weights) cumulative_.push_back(total += weight);
  }
  std::size_t pick(Rng* rng) const {
    const double point = static_cast<double>(rng->next() >> 11) * 0x1.0p-53 * cumulative_.back();
    return static_cast<std::size_t>(std::upper_bound(cumulative_.begin(), cumulative_.end(), point) -
                                    cumulative_.begin());
  }

 private:
  std::vector<double> cumulative_;
};

std::vector<std::string> makeVocabulary(Rng* rng) {
  const WeightedPick letters(LETTER_WEIGHTS);
  std::vector<std::string> words;
  words.reserve(VOCABULARY);
  for (std::size_t rank = 0; rank < VOCABULARY; ++rank) {
    // Frequent words are short, as in any language.
    const std::uint32_t longest = rank < 50 ? 4 : rank < 500 ? 8 : 12;
    const std::uint32_t length = 1 + rng->below(longest);
    std::string word;
    for (std::uint32_t i = 0; i < length; ++i) word += static_cast<char>('a' + letters.pick(rng));
    words.push_back(word);
  }
  return words;
}

std::vector<double> zipfWeights() {
  std::vector<double> weights(VOCABULARY);
  for (std::size_t rank = 0; rank < VOCABULARY; ++rank) weights[rank] = 1.0 / static_cast<double>(rank + 1);
  return weights;
}

// What may stand between two words, per thousand gaps: mostly a space.
void appendGap(std::string* out, Rng* rng, bool* sentenceStart) {
  const std::uint32_t roll = rng->below(1000);
  if (roll < 60) {
    *out += ". ";
    *sentenceStart = true;
  } else if (roll < 110) {
    *out += ", ";
  } else if (roll < 115) {
    *out += "; ";
  } else if (roll < 119) {
    *out += "? ";
    *sentenceStart = true;
  } else if (roll < 122) {
    *out += "! ";
    *sentenceStart = true;
  } else if (roll < 127) {
    *out += " - ";
  } else if (roll < 130) {
    *out += ": ";
  } else {
    *out += ' ';
  }
}

// Rare insertions: numbers, quotes, brackets, and now and then a byte from
// the whole range, so that every code length of a fitted tree turns up.
void appendRarity(std::string* out, Rng* rng) {
  const std::uint32_t roll = rng->below(10000);
  if (roll < 150) {
    *out += std::to_string(rng->below(roll < 20 ? 100000 : 100)) + ' ';
  } else if (roll < 200) {
    *out += '"';
  } else if (roll < 230) {
    *out += "(";
  } else if (roll < 240) {
    *out += "'";
  } else if (roll < 250) {
    static constexpr char symbols[] = "/*&%$#@[]{}<>+=_|~^`\\\t";
    *out += symbols[rng->below(sizeof symbols - 1)];
  } else if (roll < 253) {
    *out += static_cast<char>(rng->below(256));
  }
}

}  // namespace

std::vector<std::uint8_t> englishLikeText(std::size_t size, std::uint64_t seed) {
  Rng rng(seed);
  const std::vector<std::string> vocabulary = makeVocabulary(&rng);
  const WeightedPick words(zipfWeights());
  std::string text;
  text.reserve(size + 64);
  std::size_t lineStart = 0;
  bool sentenceStart = true;
  while (text.size() < size) {
    appendRarity(&text, &rng);
    std::string word = vocabulary[words.pick(&rng)];
    if (sentenceStart) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    sentenceStart = false;
    text += word;
    if (text.size() - lineStart > 70) {
      text += rng.below(8) == 0 ? "\n\n" : "\n";
      lineStart = text.size();
    } else {
      appendGap(&text, &rng, &sentenceStart);
    }
  }
  text.resize(size);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> uniformText(std::size_t size, std::string_view alphabet, std::uint64_t seed) {
  Rng rng(seed);
  std::vector<std::uint8_t> text(size);
  for (std::uint8_t& byte : text) {
    byte = static_cast<std::uint8_t>(alphabet[rng.below(static_cast<std::uint32_t>(alphabet.size()))]);
  }
  return text;
}

}  // namespace testtext
