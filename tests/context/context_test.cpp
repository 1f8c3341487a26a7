// Context models: fitted, stored and read back, coded and decoded, over a
// table of texts, and the refusals of damaged models and streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "context/contextdecode.h"
#include "context/contextencode.h"
#include "context/contextfit.h"
#include "context/contextstore.h"
#include "support/english_text.h"
#include "support/splitmix64.h"

namespace huff {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A text whose next byte the byte before chooses closely: mostly one of two
// of sixteen bytes that depend on it, now and then any byte.
Bytes markovText(std::size_t size, std::uint64_t seed) {
  testsupport::SplitMix64 random(seed);
  Bytes text(size);
  std::uint8_t before = 0;
  for (std::uint8_t& byte : text) {
    const std::uint64_t draw = random.next();
    byte = static_cast<std::uint8_t>((draw & 63) == 0 ? (draw >> 8) : 0x40 + ((before * 5 + 1 + ((draw >> 6) & 1)) & 15));
    before = byte;
  }
  return text;
}

ContextModel fitted(const Bytes& text, unsigned maxTrees, unsigned codeBits = 11, unsigned seeds = 32) {
  ContextCounts counts;
  contextCountFrame(&counts, text);
  ContextModel model;
  if (text.empty()) {
    model.trees.assign(1, ContextLengths{});
    model.trees[0][0] = model.trees[0][1] = 1;
    return model;
  }
  ContextFitOptions options;
  options.maxTrees = maxTrees;
  options.codeBits = codeBits;
  options.seeds = seeds;
  contextFit(counts, options, &model);
  return model;
}

struct Coded {
  Bytes data;  // the streams and the decoder's pad
  ContextBits bits{};
  std::size_t produced = 0;
};

Coded encoded(const ContextModel& model, const Bytes& text) {
  ContextEncoder encoder;
  contextEncoderInit(&encoder, model);
  Coded coded;
  coded.data.resize(contextEncodeBound(text.size()) + CONTEXT_DECODE_PAD);
  const ContextEncodeResult result = contextEncode(&encoder, text, coded.data, &coded.bits);
  EXPECT_TRUE(result.complete);
  coded.produced = result.produced;
  std::fill(coded.data.begin() + static_cast<std::ptrdiff_t>(result.produced), coded.data.end(), 0);
  coded.data.resize(result.produced + CONTEXT_DECODE_PAD);
  return coded;
}

bool decodes(const ContextModel& model, const Coded& coded, std::size_t length, Bytes* text) {
  ContextDecoder decoder;
  contextDecoderInit(&decoder, model);
  text->assign(length, 0);
  return contextDecode(&decoder, coded.data, coded.bits, *text);
}

std::string everyByte() {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  return all;
}

struct TextCase {
  std::string name;
  Bytes text;
};

std::vector<TextCase> textCases() {
  return {
      {"one byte", bytesOf("x")},
      {"three bytes", bytesOf("abc")},
      {"a short sentence", bytesOf("the cat sat on the mat, and the hat sat on the cat.")},
      {"one byte repeated", Bytes(5000, 'a')},
      {"english", testtext::englishLikeText(300000, 3)},
      {"markov", markovText(200000, 5)},
      {"random", testtext::uniformText(100000, everyByte(), 7)},
      {"dna", testtext::uniformText(50000, "ACGT", 9)},
  };
}

// Every text, fitted with every bound on the trees, is stored and read
// back to the same model, codes to exactly the bits the fit priced and
// decodes to itself.
TEST(ContextRoundTrip, FittedModelsStoreCodeAndDecode) {
  for (const TextCase& text : textCases()) {
    for (const unsigned maxTrees : {1u, 4u, 16u, 64u}) {
      SCOPED_TRACE(text.name + ", at most " + std::to_string(maxTrees) + " trees");
      ContextCounts counts;
      contextCountFrame(&counts, text.text);
      ContextModel model;
      ContextFitOptions options;
      options.maxTrees = maxTrees;
      const ContextFitResult priced = contextFit(counts, options, &model);
      ASSERT_FALSE(contextModelCheck(model).failed());
      ASSERT_LE(model.trees.size(), maxTrees);
      ASSERT_TRUE(contextModelCovers(model, text.text));
      std::uint64_t countedBits = 0;
      EXPECT_TRUE(contextCountedBits(model, counts, &countedBits));
      EXPECT_EQ(countedBits, priced.codeBits);

      std::vector<std::uint8_t> stored;
      contextPutModel(model, &stored);
      EXPECT_EQ(stored.size(), priced.modelBytes);
      ContextModel read;
      std::size_t used = 0;
      stored.push_back(0xFF);  // a byte of what follows, not read
      ASSERT_FALSE(contextGetModel(stored, &read, &used).failed());
      EXPECT_EQ(used, priced.modelBytes);
      EXPECT_EQ(read.trees, model.trees);
      const std::array<bool, 256> alphabet = contextAlphabet(model);
      for (int context = 0; context < 256; ++context) {
        if (alphabet[context] || context == CONTEXT_FIRST) {
          EXPECT_EQ(read.map[context], model.map[context]) << context;
        }
      }

      const Coded coded = encoded(read, text.text);
      std::uint64_t bits = 0;
      for (const std::uint64_t stream : coded.bits) bits += stream;
      EXPECT_EQ(bits, priced.codeBits);
      ContextEncoder encoder;
      contextEncoderInit(&encoder, read);
      ContextBits counted{};
      ASSERT_TRUE(contextCodedBits(&encoder, text.text, &counted));
      EXPECT_EQ(counted, coded.bits);
      Bytes back;
      ASSERT_TRUE(decodes(read, coded, text.text.size(), &back));
      EXPECT_EQ(back, text.text);

      // Any start of any part from its stream alone, as a reader of a few
      // bytes takes it; a part's stream cut short is refused.
      ContextDecoder decoder;
      contextDecoderInit(&decoder, read);
      const std::size_t n = text.text.size();
      for (unsigned part = 0; part < CONTEXT_STREAMS; ++part) {
        const std::size_t partStart = contextPartStart(n, part);
        const std::size_t partBytes = contextPartStart(n, part + 1) - partStart;
        for (const std::size_t want : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, partBytes / 2,
                                       partBytes}) {
          if (want > partBytes) continue;
          Bytes prefix(want, 0xEE);
          ASSERT_TRUE(contextDecodePart(&decoder, coded.data, coded.bits, n, part, prefix)) << part << ", " << want;
          EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), text.text.begin() + static_cast<std::ptrdiff_t>(partStart)))
              << part << ", " << want;
        }
        if (coded.bits[part] > 0) {
          Coded cut = coded;
          cut.bits[part] -= 1;
          Bytes whole(partBytes);
          EXPECT_FALSE(contextDecodePart(&decoder, cut.data, cut.bits, n, part, whole)) << part;
        }
      }
    }
  }
}

// Contexts pay where the byte before tells the next, and cost nothing
// where it does not.
TEST(ContextFit, TreesPayWhereTheByteBeforeTells) {
  const Bytes english = testtext::englishLikeText(1 << 20, 11);
  const Bytes markov = markovText(1 << 20, 13);
  const Bytes random = testtext::uniformText(1 << 18, "0123456789abcdef", 17);
  const auto cost = [](const Bytes& text, unsigned maxTrees, unsigned seeds) {
    ContextCounts counts;
    contextCountFrame(&counts, text);
    ContextModel model;
    ContextFitOptions options;
    options.maxTrees = maxTrees;
    options.seeds = seeds;
    const ContextFitResult result = contextFit(counts, options, &model);
    return result.codeBits + 8 * result.modelBytes;
  };
  EXPECT_LT(cost(markov, 16, 32), cost(markov, 1, 32) * 6 / 10);
  EXPECT_LT(cost(english, 16, 32), cost(english, 1, 32));
  EXPECT_LE(cost(english, 16, 256), cost(english, 16, 32) * 1001 / 1000);
  EXPECT_EQ(cost(random, 16, 32), cost(random, 1, 32));
}

// Priced by their decoding tables too, models keep fewer trees, and the fit
// still takes the cheapest in all it counts.
TEST(ContextFit, TablesPricedKeepFewerTrees) {
  const Bytes english = testtext::englishLikeText(1 << 18, 37);
  ContextCounts counts;
  contextCountFrame(&counts, english);
  std::size_t trees = CONTEXT_TREES_MAX + 1;
  for (const double entryBits : {0.0, 1.0, 64.0}) {
    SCOPED_TRACE(entryBits);
    ContextFitOptions options;
    options.maxTrees = 64;
    options.entryBits = entryBits;
    ContextModel model;
    const ContextFitResult fit = contextFit(counts, options, &model);
    EXPECT_LE(model.trees.size(), trees);
    trees = model.trees.size();
    EXPECT_EQ(contextSetUpEntries(model), model.trees.size() << contextTableBits(model));
    ContextModel one;
    options.maxTrees = 1;
    const ContextFitResult single = contextFit(counts, options, &one);
    const auto total = [&](const ContextFitResult& result, const ContextModel& of) {
      return static_cast<double>(result.codeBits + 8 * result.modelBytes) +
             entryBits * static_cast<double>(contextSetUpEntries(of));
    };
    EXPECT_LE(total(fit, model), total(single, one));
  }
  EXPECT_EQ(trees, 1u);
}

// The entropy a merge is priced by: exact on dyadic counts, and on counts
// past the logarithm table's end within its interpolation.
TEST(ContextFit, EntropyOfCounts) {
  std::array<std::uint32_t, 256> counts{};
  counts['a'] = 4;
  counts['b'] = 2;
  counts['c'] = 1;
  counts['d'] = 1;
  EXPECT_DOUBLE_EQ(contextEntropyBits(counts), 14.0);  // 4 * 1 + 2 * 2 + 2 * 3
  counts = {};
  counts['a'] = 3000000;
  counts['b'] = 1000000;
  const double exact = 4000000 * (-(0.75 * std::log2(0.75)) - 0.25 * std::log2(0.25));
  EXPECT_NEAR(contextEntropyBits(counts), exact, exact * 1e-6);
}

// Codes of the longest length in many trees, and of the shortest tables.
TEST(ContextRoundTrip, EveryTableWidth) {
  const Bytes text = markovText(70000, 19);
  for (const unsigned codeBits : {9u, 10u, 11u, 12u}) {
    for (const unsigned maxTrees : {1u, 2u, 64u}) {
      SCOPED_TRACE(std::to_string(codeBits) + " bits, " + std::to_string(maxTrees) + " trees");
      const ContextModel model = fitted(text, maxTrees, codeBits, 256);
      EXPECT_LE(contextLongestCode(model), codeBits);
      const Coded coded = encoded(model, text);
      Bytes back;
      ASSERT_TRUE(decodes(model, coded, text.size(), &back));
      EXPECT_EQ(back, text);
    }
  }
}

// Streams of the wrong sizes, or with bits after their end, are refused,
// and no damage makes the decoder read or write out of its room.
TEST(ContextDecode, DamagedStreamsAreRefused) {
  const Bytes text = testtext::englishLikeText(40000, 23);
  const ContextModel model = fitted(text, 16);
  const Coded coded = encoded(model, text);
  Bytes back;
  ASSERT_TRUE(decodes(model, coded, text.size(), &back));
  for (unsigned stream = 0; stream < CONTEXT_STREAMS; ++stream) {
    for (const int change : {-1, 1, -8, 8}) {
      Coded damaged = coded;
      damaged.bits[stream] = static_cast<std::uint64_t>(static_cast<std::int64_t>(damaged.bits[stream]) + change);
      EXPECT_FALSE(decodes(model, damaged, text.size(), &back)) << "stream " << stream << " size changed by " << change;
    }
  }
  // The streams end inside a byte, whose bits after the last stream are 0;
  // the next stream takes the bits after each of the others.
  std::uint64_t end = 0;
  for (const std::uint64_t size : coded.bits) end += size;
  ASSERT_NE(end % 8, 0u) << "a text whose streams end inside a byte";
  EXPECT_EQ(coded.produced, (end + 7) / 8);
  Coded filled = coded;
  filled.data[end / 8] |= 1;
  EXPECT_FALSE(decodes(model, filled, text.size(), &back));
  for (unsigned stream = 0; stream + 1 < CONTEXT_STREAMS; ++stream) {
    Coded moved = coded;
    moved.bits[stream] += 1;
    moved.bits[stream + 1] -= 1;
    EXPECT_FALSE(decodes(model, moved, text.size(), &back)) << "the border after stream " << stream;
  }
  Coded shortPad = coded;
  shortPad.data.resize(coded.produced + CONTEXT_DECODE_PAD - 1);
  EXPECT_FALSE(decodes(model, shortPad, text.size(), &back));
  // Flipped bits anywhere: refused or another text, never a fault.
  testsupport::SplitMix64 random(29);
  for (int trial = 0; trial < 200; ++trial) {
    Coded damaged = coded;
    const std::uint64_t bit = random.next() % (8 * coded.produced);
    damaged.data[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    (void)decodes(model, damaged, text.size(), &back);
  }
}

TEST(ContextEncode, ByteWithoutCodeAndShortRoomAreRefused) {
  const Bytes text = bytesOf("abababababababababab");
  const ContextModel model = fitted(text, 4);
  ContextEncoder encoder;
  contextEncoderInit(&encoder, model);
  Bytes out(contextEncodeBound(64));
  ContextBits bits{};
  EXPECT_FALSE(contextEncode(&encoder, bytesOf("ababaxab"), out, &bits).complete);
  EXPECT_FALSE(contextCodedBits(&encoder, bytesOf("ababaxab"), &bits));
  EXPECT_FALSE(contextModelCovers(model, bytesOf("ababaxab")));
  ContextCounts counts;
  contextCountFrame(&counts, bytesOf("ababaxab"));
  std::uint64_t counted = 0;
  EXPECT_FALSE(contextCountedBits(model, counts, &counted));
  Bytes tight(CONTEXT_ENCODE_MARGIN - 1);
  EXPECT_FALSE(contextEncode(&encoder, text, tight, &bits).complete);
}

// A stored model, cut short anywhere or changed, is refused or read as a
// sound model, never trusted unchecked.
TEST(ContextStore, DamagedModelsAreRefused) {
  const ContextModel model = fitted(testtext::englishLikeText(100000, 31), 16);
  ASSERT_GT(model.trees.size(), 1u);
  std::vector<std::uint8_t> stored;
  contextPutModel(model, &stored);
  ContextModel read;
  std::size_t used = 0;
  for (std::size_t size = 0; size < stored.size(); ++size) {
    EXPECT_TRUE(contextGetModel(std::span(stored).first(size), &read, &used).failed()) << size << " bytes";
  }
  for (std::size_t at = 0; at < stored.size(); ++at) {
    for (unsigned bit = 0; bit < 8; ++bit) {
      std::vector<std::uint8_t> damaged = stored;
      damaged[at] ^= static_cast<std::uint8_t>(1u << bit);
      if (!contextGetModel(damaged, &read, &used).failed()) {
        EXPECT_FALSE(contextModelCheck(read).failed());
      }
    }
  }
}

TEST(ContextModelCheck, UnsoundModelsAreRefused) {
  ContextModel model;
  model.trees.assign(2, ContextLengths{});
  model.trees[0]['a'] = model.trees[0]['b'] = 1;
  model.trees[1]['a'] = 1;
  model.trees[1]['b'] = model.trees[1]['c'] = 2;
  model.map['a'] = 1;
  EXPECT_FALSE(contextModelCheck(model).failed());
  struct Case {
    const char* name;
    void (*damage)(ContextModel*);
  };
  const Case cases[] = {
      {"a map entry past the trees", [](ContextModel* m) { m->map['b'] = 2; }},
      {"the first context's entry past the trees", [](ContextModel* m) { m->map[CONTEXT_FIRST] = 5; }},
      {"a tree that is not whole", [](ContextModel* m) { m->trees[1]['c'] = 3; }},
      {"a tree of one code", [](ContextModel* m) { m->trees[0]['b'] = 0; }},
      {"a code over the limit", [](ContextModel* m) { m->trees[1]['c'] = CONTEXT_CODE_BITS_MAX + 1; }},
      {"no trees", [](ContextModel* m) { m->trees.clear(); }},
      {"too many trees", [](ContextModel* m) { m->trees.resize(CONTEXT_TREES_MAX + 1, m->trees[0]); }},
  };
  for (const Case& c : cases) {
    ContextModel damaged = model;
    c.damage(&damaged);
    EXPECT_TRUE(contextModelCheck(damaged).failed()) << c.name;
  }
  // A context that cannot occur may map anywhere.
  ContextModel unused = model;
  unused.map['z'] = 9;
  EXPECT_FALSE(contextModelCheck(unused).failed());
}

}  // namespace
}  // namespace huff
