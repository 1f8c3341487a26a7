// Interleaved streams against the packed format's definition: each stream is
// exactly the code bits of its part, as the code table spells them, with its
// last byte filled up with 0 bits; decoding gives the text back whatever the
// lengths of the parts (every cut of the short texts), over codes of 1 to
// 255 bits; and streams that are not exactly so are refused, safely.
#include "codec/interleave.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "arraytree/codes.h"
#include "arraytree/random_trees.h"
#include "arraytree/treecheck.h"
#include "codec/mytree.h"
#include "huffman/build.h"
#include "huffman/bytecount.h"
#include "support/english_text.h"
#include "support/packing.h"

using namespace huff;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Holds a tree together with the tables made from it. The large tables sit behind unique pointers,
// so a Coder can be moved as the vector in coders() grows, but not copied.
struct Coder {
  std::string name;
  arrayTree tree;
  // Read only by WhatIsAcceptedIsExactlyItsTextsCoding, which compares a second encoding bit for
  // bit and so can't use a tree where a byte has several codes.
  bool leafPerByte = true;  // else a byte may have two codes, and decoding is not one-to-one
  std::vector<std::uint8_t> leafBytes;
  std::unique_ptr<FastEncoder> encoder = std::make_unique<FastEncoder>();
  std::unique_ptr<FastDecoder> decoder = std::make_unique<FastDecoder>();
  std::unique_ptr<CodeTable> codes = std::make_unique<CodeTable>();

  Coder(std::string named, const arrayTree& of) : name(std::move(named)), tree(of) {
    // A non-fatal check, since GoogleTest's ASSERT macros return from the function and can't stand
    // in a constructor.
    EXPECT_FALSE(arrayTreeCheck(&tree).failed()) << name;
    std::array<bool, 256> present{};
    arrayTreeLeafSymbols(&tree, &present);
    for (int b = 0; b < 256; ++b) {
      if (present[b]) leafBytes.push_back(static_cast<std::uint8_t>(b));
    }
    fastEncoderInit(encoder.get(), &tree);
    fastDecoderInit(decoder.get(), &tree);
    arrayTreeMakeCodes(&tree, arrayTreeTop(&tree), codes.get(), "");
  }

  // A text that uses every byte of the tree, the ones with the longest codes too.
  Bytes text(std::size_t size, std::mt19937* rng) const {
    Bytes bytes = fasttest::skewedText(leafBytes, size, rng);
    // The loop ends at the shorter of the two sizes, so an empty text never reaches the modulo by
    // its size, and a short one takes only the first leaf bytes.
    for (std::size_t k = 0; k < bytes.size() && k < leafBytes.size(); ++k) bytes[(*rng)() % bytes.size()] = leafBytes[k];
    return bytes;
  }

  std::string bits(std::span<const std::uint8_t> part) const {
    std::string spelt;
    for (const std::uint8_t byte : part) spelt += (*codes)[byte].data();
    return spelt;
  }
  // One stream as the code table spells it: the packed format without its trailer.
  Bytes stream(std::span<const std::uint8_t> part) const {
    // packedStream ends with a trailer byte that the interleaved format lacks: the bits 101 pack
    // to 05 03 and leave 05 here. An empty part packs to the trailer alone and leaves no bytes.
    Bytes packed = testsupport::packedStream(bits(part));
    packed.pop_back();
    return packed;
  }
};

// The order counts: OneByteValueAndEveryByteValue takes entries 0 and 2 by index. The fixed seed
// gives the same trees on each call.
std::vector<Coder> coders() {
  std::mt19937 rng(77);
  std::vector<Coder> all;
  all.emplace_back("one bit a byte", fasttest::treeOfLengths({1, 1}));
  // A chain is as deep as a tree can be: with 256 leaves the two deepest lie 255 steps below the
  // root.
  all.emplace_back("codes of 1 to 255 bits",
                   fasttest::randomTree(fasttest::distinctSymbols(256, &rng), fasttest::Shape::Chain, &rng));
  all.emplace_back("random tree of 256", fasttest::randomTree(fasttest::distinctSymbols(256, &rng), fasttest::Shape::Random, &rng));
  all.emplace_back("random tree with repeated bytes",
                   fasttest::randomTree(fasttest::repeatingSymbols(40, &rng), fasttest::Shape::Random, &rng));
  // Must follow its own emplace_back directly, as back() would otherwise mark another coder.
  all.back().leafPerByte = false;
  all.emplace_back("built-in tree", mytree_data);
  FrequencyTable counts{};
  byteCountAdd(&counts, testtext::englishLikeText(1 << 16, 9));
  arrayTree english{};
  arrayTreeInit(&english);
  huffmanToArrayTree(huffmanBuild(&counts), &english);
  all.emplace_back("tree of English-like text", english);
  return all;
}

// An encoded text as the decoder takes it. The streams lie end to end, each starting on a whole
// byte, and bits holds their lengths in bits: lengths of 9 and 3 take 2 + 1 bytes.
template <unsigned Streams>
struct Coded {
  Bytes streams;  // then the decoder's pad, zeros
  InterleavedBits<Streams> bits;
};

// Encodes into a buffer of the largest size the text may need, then trims it to what was produced.
// The checks are non-fatal because the function returns a value.
template <unsigned Streams>
Coded<Streams> encoded(const Coder& coder, const Bytes& text) {
  Coded<Streams> coded;
  coded.streams.resize(interleavedEncodeBound<Streams>(text.size()));
  const InterleavedEncodeResult result = interleavedEncode<Streams>(coder.encoder.get(), text, coded.streams, &coded.bits);
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(result.missing, -1);
  EXPECT_EQ(result.produced, interleavedBytes<Streams>(coded.bits));
  // Two steps on purpose: cutting first drops whatever the encoder left past its output, so that
  // the second resize appends real zeros. One resize to the final size could keep old bytes in the
  // pad.
  coded.streams.resize(result.produced);
  coded.streams.resize(result.produced + INTERLEAVED_DECODE_PAD, 0);
  return coded;
}

// The decoder learns the text's length from the size of the output span. The 0xAA filling keeps a
// byte that was never written from passing for a decoded 0.
template <unsigned Streams>
bool decodes(const Coder& coder, const Coded<Streams>& coded, std::size_t length, Bytes* text) {
  text->assign(length, 0xAA);
  return interleavedDecode<Streams>(coder.decoder.get(), coded.streams, coded.bits, *text);
}

// Typed tests vary over types, not numbers, so the stream count is wrapped in an integral_constant
// and taken out again as TypeParam::value.
template <typename Count>
class InterleaveTest : public ::testing::Test {};
using StreamCounts = ::testing::Types<std::integral_constant<unsigned, 2>, std::integral_constant<unsigned, 3>,
                                      std::integral_constant<unsigned, 4>>;
TYPED_TEST_SUITE(InterleaveTest, StreamCounts);

TYPED_TEST(InterleaveTest, EachStreamIsItsPartsCodes) {
  constexpr unsigned Streams = TypeParam::value;
  std::mt19937 rng(Streams);
  for (const Coder& coder : coders()) {
    SCOPED_TRACE(coder.name);
    // Every length up to 70 cuts the parts at every place a short text has;
    // the long texts hold many rounds of every lane and the long codes.
    std::vector<std::size_t> sizes(71);
    std::iota(sizes.begin(), sizes.end(), std::size_t{0});
    sizes.insert(sizes.end(), {1000, 4099, 100003});
    for (const std::size_t size : sizes) {
      SCOPED_TRACE(std::to_string(size) + " bytes");
      const Bytes text = coder.text(size, &rng);
      const Coded<Streams> coded = encoded<Streams>(coder, text);
      Bytes expected;
      for (unsigned part = 0; part < Streams; ++part) {
        const std::size_t first = interleavedPartStart<Streams>(size, part);
        // A part ends where the next one starts; for the last, part + 1 is Streams, whose start is
        // the size of the text.
        const std::span<const std::uint8_t> partText =
            std::span(text).subspan(first, interleavedPartStart<Streams>(size, part + 1) - first);
        const Bytes stream = coder.stream(partText);
        ASSERT_EQ(coded.bits[part], coder.bits(partText).size()) << "stream " << part;
        expected.insert(expected.end(), stream.begin(), stream.end());
      }
      // Compares only as many bytes as expected has, because coded.streams goes on with the pad.
      // The bit counts checked above and the size check in encoded() settle the length.
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), coded.streams.begin()));
      Bytes decoded;
      ASSERT_TRUE(decodes<Streams>(coder, coded, size, &decoded));
      ASSERT_EQ(decoded, text);
    }
  }
}

TYPED_TEST(InterleaveTest, PartsDifferByOneByteAtMost) {
  constexpr unsigned Streams = TypeParam::value;
  // Streams - 1 bytes leave one part empty. SIZE_MAX catches border arithmetic that overflows,
  // such as a plain size * part.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{Streams - 1}, std::size_t{Streams + 1},
                                 std::size_t{1000}, SIZE_MAX}) {
    std::size_t shortest = SIZE_MAX;
    std::size_t longest = 0;
    EXPECT_EQ(interleavedPartStart<Streams>(size, 0), 0u);
    EXPECT_EQ(interleavedPartStart<Streams>(size, Streams), size);
    for (unsigned part = 0; part < Streams; ++part) {
      // With 1000 bytes and 3 streams the lengths may only be 333 and 334.
      const std::size_t length = interleavedPartStart<Streams>(size, part + 1) - interleavedPartStart<Streams>(size, part);
      shortest = std::min(shortest, length);
      longest = std::max(longest, length);
    }
    EXPECT_LE(longest - shortest, 1u) << size;
  }
}

TYPED_TEST(InterleaveTest, OneByteValueAndEveryByteValue) {
  constexpr unsigned Streams = TypeParam::value;
  std::mt19937 rng(1);
  // Must outlive the cases below, which hold references to its elements.
  const std::vector<Coder> all = coders();
  const Coder& oneBit = all[0];
  const Coder& every = all[2];
  const struct {
    const Coder& coder;
    Bytes text;
  } cases[] = {
      {oneBit, Bytes(5000, 1)},
      {oneBit, Bytes(37, 0)},
      {every, [] {
         Bytes bytes(256 * 5);
         // 7 is odd, so any 256 consecutive values of k give each byte value once, in scattered
         // order; the 1280 bytes hold each value five times.
         for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(k * 7);
         return bytes;
       }()},
  };
  for (const auto& c : cases) {
    const Coded<Streams> coded = encoded<Streams>(c.coder, c.text);
    Bytes decoded;
    ASSERT_TRUE(decodes<Streams>(c.coder, coded, c.text.size(), &decoded)) << c.coder.name;
    EXPECT_EQ(decoded, c.text) << c.coder.name;
  }
}

TYPED_TEST(InterleaveTest, RefusesStreamsThatAreNotExactlyTheText) {
  constexpr unsigned Streams = TypeParam::value;
  std::mt19937 rng(Streams * 10);
  const std::vector<Coder> all = coders();
  for (const Coder& coder : all) {
    SCOPED_TRACE(coder.name);
    const Bytes text = coder.text(3000, &rng);
    const Coded<Streams> coded = encoded<Streams>(coder, text);
    Bytes decoded;
    // Takes the length apart from the streams, so a test can falsify either one alone.
    const auto refused = [&](const Coded<Streams>& changed, std::size_t length) {
      return !decodes<Streams>(coder, changed, length, &decoded);
    };
    const std::size_t total = coded.streams.size() - INTERLEAVED_DECODE_PAD;

    Coded<Streams> changed = coded;
    // Moving 8 bits leaves the total number of bytes as it was, so a check of sizes can't notice
    // it; decoding has to. Each part has at least 750 codes of one bit or more, so the subtraction
    // can't go below zero.
    changed.bits[0] += 8;
    changed.bits[1] -= 8;
    EXPECT_TRUE(refused(changed, text.size())) << "a byte moved from one stream to the one before";
    for (const int by : {-9, -1, 1, 8}) {
      for (const unsigned stream : {0u, Streams - 1}) {
        changed = coded;
        // The cast turns -9 into 2^64 - 9, and the unsigned addition wraps round to 9 less.
        changed.bits[stream] += static_cast<std::uint64_t>(by);
        // Adds the byte that a longer stream may call for, so that it isn't refused merely for
        // lack of data. One is enough: 750 bits fill 94 bytes, 751 still do, and 758 need 95.
        if (interleavedBytes<Streams>(changed.bits) > total) changed.streams.resize(changed.streams.size() + 1, 0);
        EXPECT_TRUE(refused(changed, text.size())) << "stream " << stream << " " << by << " bits longer";
      }
    }
    changed = coded;
    // Rounding this count up to bytes as (bits + 7) / 8 would wrap to 0, and the stream would then
    // seem to fit.
    changed.bits[0] = UINT64_MAX;
    EXPECT_TRUE(refused(changed, text.size())) << "a stream larger than the data";
    changed = coded;
    changed.streams.resize(total + INTERLEAVED_DECODE_PAD - 1);
    EXPECT_TRUE(refused(changed, text.size())) << "less than the pad after the streams";
    EXPECT_TRUE(refused(coded, text.size() + 1)) << "a text one byte longer";
    EXPECT_TRUE(refused(coded, text.size() - 1)) << "a text one byte shorter";
    // Only a stream that ends inside a byte has fill bits. With a multiple of 8 the index below
    // would point past this stream.
    if (coded.bits[0] % 8 != 0) {
      changed = coded;
      // Bits fill a byte from the lowest up, so the top bit is a fill bit whenever there is one:
      // 13 bits use bits 0 to 4 of byte 1, and 0x80 sets its bit 7.
      changed.streams[coded.bits[0] / 8] = static_cast<std::uint8_t>(changed.streams[coded.bits[0] / 8] | 0x80);
      EXPECT_TRUE(refused(changed, text.size())) << "a 1 bit after the last code of a stream";
    }
    // A stream of a part that has no bytes must have none either.
    Coded<Streams> empty = encoded<Streams>(coder, Bytes{});
    // No bits for no text is valid, which shows that the refusal below comes from the one bit
    // added.
    EXPECT_FALSE(refused(empty, 0));
    empty.bits[Streams - 1] = 1;
    EXPECT_TRUE(refused(empty, 0)) << "a bit of stream for no text";
  }
}

// Damaged streams: never a read or write outside the buffers (the sanitizers
// watch), and what is accepted is exactly what the encoder makes of the text
// it gives.  A flipped bit often gives another sound text, which must then
// be this one.
TYPED_TEST(InterleaveTest, WhatIsAcceptedIsExactlyItsTextsCoding) {
  constexpr unsigned Streams = TypeParam::value;
  std::mt19937 rng(Streams * 100);
  const std::vector<Coder> all = coders();
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    const Coder& coder = all[rng() % all.size()];
    // The encoder writes one code per byte value, while a damaged stream could hold the other code
    // of the same byte; the comparison below would then fail for a sound text.
    if (!coder.leafPerByte) continue;
    const Bytes text = coder.text(rng() % 200, &rng);
    Coded<Streams> damaged = encoded<Streams>(coder, text);
    std::size_t length = text.size();
    const std::size_t total = damaged.streams.size() - INTERLEAVED_DECODE_PAD;
    switch (rng() % 4) {
      case 0:
      case 1:
        // An empty text has no stream bytes, and the modulo by total would divide by zero.
        if (total > 0) damaged.streams[rng() % total] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        break;
      case 2: {
        // Bits moved between two streams, or gained or lost.
        damaged.bits[rng() % Streams] += rng() % 5;
        std::uint64_t& less = damaged.bits[rng() % Streams];
        // Takes no more than the count holds, as going below 0 would wrap to a huge one.
        less -= std::min<std::uint64_t>(less, rng() % 5);
        // Fits the data to the new counts, so the decoder has to judge the bits and not just a
        // wrong size.
        damaged.streams.resize(interleavedBytes<Streams>(damaged.bits) + INTERLEAVED_DECODE_PAD, 0);
        break;
      }
      default:
        // One byte more or less at even odds; a length of 0 can only grow.
        length = rng() % 2 == 0 || length == 0 ? length + 1 : length - 1;
    }
    Bytes decoded;
    if (!decodes<Streams>(coder, damaged, length, &decoded)) continue;
    ++accepted;
    const Coded<Streams> again = encoded<Streams>(coder, decoded);
    ASSERT_EQ(again.bits, damaged.bits) << coder.name;
    ASSERT_EQ(again.streams, damaged.streams) << coder.name;
  }
  // Without this the test would also pass with a decoder that refuses everything, since the checks
  // above run only on accepted streams.
  EXPECT_GT(accepted, 0);
}

// A text handed to the encoder in pieces, of one byte, of sizes that straddle
// the parts' borders, or empty, codes to interleavedEncode's very streams; a
// text longer or shorter than announced is not complete.
TYPED_TEST(InterleaveTest, PiecesCodeAsTheWholeText) {
  constexpr unsigned Streams = TypeParam::value;
  std::mt19937 rng(40 + Streams);
  for (const Coder& coder : coders()) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{2}, std::size_t{7}, std::size_t{4099}, std::size_t{100003}}) {
      const Bytes text = coder.text(size, &rng);
      const Coded<Streams> whole = encoded<Streams>(coder, text);
      for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1000}, std::size_t{65536}}) {
        SCOPED_TRACE(coder.name + ", " + std::to_string(size) + " bytes in pieces of " + std::to_string(piece));
        Bytes out(interleavedEncodeBound<Streams>(text.size()));
        // The encoder is told the full length at the start, because the borders between the parts
        // depend on it.
        InterleavedEncoder<Streams> coding(coder.encoder.get(), text.size(), out);
        // An empty piece must be accepted and change nothing, even before the first byte.
        ASSERT_TRUE(coding.add({}));
        for (std::size_t at = 0; at < text.size(); at += piece) {
          // The last piece is cut to what remains: 100003 bytes in pieces of 65536 are added as
          // 65536 and 34467.
          ASSERT_TRUE(coding.add(std::span(text).subspan(at, std::min(piece, text.size() - at))));
        }
        InterleavedBits<Streams> bits{};
        const InterleavedEncodeResult result = coding.finish(&bits);
        ASSERT_TRUE(result.complete);
        EXPECT_EQ(bits, whole.bits);
        out.resize(result.produced);
        // Leaves out the pad that encoded() added to whole.streams.
        EXPECT_TRUE(out == Bytes(whole.streams.begin(), whole.streams.begin() + static_cast<std::ptrdiff_t>(result.produced)));
      }
      // Skips the empty text, for which size - 1 below would wrap round.
      if (size < 2) continue;
      Bytes out(interleavedEncodeBound<Streams>(text.size()));
      InterleavedBits<Streams> bits{};
      InterleavedEncoder<Streams> shorter(coder.encoder.get(), text.size(), out);
      ASSERT_TRUE(shorter.add(std::span(text).first(text.size() - 1)));
      EXPECT_FALSE(shorter.finish(&bits).complete) << coder.name << ", a byte short";
      InterleavedEncoder<Streams> longer(coder.encoder.get(), text.size() - 1, out);
      EXPECT_FALSE(longer.add(text)) << coder.name << ", a byte too many";
      // The refused add must stay in effect: finish may not report a complete coding afterwards.
      EXPECT_FALSE(longer.finish(&bits).complete) << coder.name << ", a byte too many";
    }
  }
}

TEST(InterleavedEncode, StopsAtAByteWithoutLeafAndWhenTheRoomRunsShort) {
  std::mt19937 rng(3);
  const Coder coder("x, y, z", fasttest::randomTree(std::vector<std::uint8_t>{'x', 'y', 'z'}, fasttest::Shape::Random, &rng));
  Bytes text = fasttest::skewedText(coder.leafBytes, 900, &rng);
  // Sits well inside the text, so the encoder meets it after coding many valid bytes.
  text[700] = 'q';
  Bytes out(interleavedEncodeBound<FRAME_STREAMS>(text.size()));
  InterleavedBits<FRAME_STREAMS> bits{};
  InterleavedEncodeResult result = interleavedEncode<FRAME_STREAMS>(coder.encoder.get(), text, out, &bits);
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.missing, 'q');

  // With a valid byte back in place only the room can stop the encoder, and missing must then be
  // -1; this is how a caller tells the two failures apart.
  text[700] = 'x';
  // 900 codes of at least one bit need 113 bytes or more, so 0 and 10 can't hold them. The third
  // room lets coding begin before space runs out.
  for (const std::size_t room : {std::size_t{0}, std::size_t{10}, FAST_ENCODE_MIN_ROOM + 20}) {
    out.assign(room, 0);
    result = interleavedEncode<FRAME_STREAMS>(coder.encoder.get(), text, out, &bits);
    EXPECT_FALSE(result.complete) << room;
    EXPECT_EQ(result.missing, -1) << room;
  }
}

}  // namespace
