// Encoder and Decoder against encode and decode: the bytes of any split of an
// input, at every offset of short ones and at random pieces of long ones,
// with the built-in tree, a fitted tree and the 255-deep chain; what the
// Decoder holds back; the whole streams over descriptors and iostreams.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <sstream>

#include "api/api_fixture.h"
#include "support/english_text.h"
#include "support/same_bytes.h"

namespace {

class StreamsTest : public CliTest {};

// The canonical chain: byte b has a code of b + 1 bits, byte 255 of 255, so
// that codes of every length up to the longest a tree holds meet every split.
huff::Tree chainTree() {
  std::array<std::uint8_t, 256> lengths{};
  for (int byte = 0; byte < 256; ++byte) lengths[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(std::min(byte + 1, 255));
  return huff::Tree::fromCodeLengths(lengths);
}

struct NamedTree {
  const char* name;
  huff::Tree tree;
};

std::vector<NamedTree> trees() {
  return {{"builtin", huff::Tree::builtin()},
          {"fitted", huff::Tree::fromText(testtext::englishLikeText(5000, 4))},
          {"chain", chainTree()}};
}

void append(Bytes* to, const Bytes& more) { to->insert(to->end(), more.begin(), more.end()); }

// What a coder gives for input cut at the given offsets (ascending).
template <class Coder>
Bytes inPieces(Coder* coder, const Bytes& input, const std::vector<std::size_t>& cuts) {
  Bytes out;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    append(&out, coder->update(std::span(input).subspan(from, cut - from)));
    from = cut;
  }
  append(&out, coder->update(std::span(input).subspan(from)));
  append(&out, coder->finish());
  return out;
}

// Texts that make every kind of end: none, one code, codes that end on a byte
// border and codes that do not, every byte value, the chain's long codes.
std::vector<Bytes> texts() {
  Bytes everyByte(256);
  for (int byte = 0; byte < 256; ++byte) everyByte[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(byte);
  return {{}, {'e'}, {255}, bytesFrom("the"), Bytes(40, 254), everyByte, testtext::englishLikeText(300, 6)};
}

TEST_F(StreamsTest, EncoderSplitAtEveryOffsetIsEncode) {
  for (const auto& [name, tree] : trees()) {
    huff::Encoder encoder(tree);  // one for all: finish makes it ready for the next text
    for (const Bytes& text : texts()) {
      const Bytes whole = huff::encode(text, tree);
      for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        ASSERT_SAME_BYTES(inPieces(&encoder, text, {cut}), whole) << name << ", " << text.size() << " cut at " << cut;
      }
      std::vector<std::size_t> everyByte(text.size());
      for (std::size_t k = 0; k < text.size(); ++k) everyByte[k] = k;
      EXPECT_SAME_BYTES(inPieces(&encoder, text, everyByte), whole) << name << ", byte by byte";
    }
  }
}

// Packed data of every kind, not only what encode makes: random bytes with
// every trailer, codes cut short at the end.
std::vector<Bytes> packedInputs(const huff::Tree& tree) {
  std::vector<Bytes> inputs = {{8}, {0, 0}, {0xFF, 0}, {0xA5, 3}, {0xFF, 0xFF, 9}};
  for (const Bytes& text : texts()) inputs.push_back(huff::encode(text, tree));
  std::mt19937 random(5);
  for (std::size_t size : {2u, 3u, 33u, 34u, 35u, 36u, 70u, 100u, 300u}) {
    for (int trailer : {0, 1, 7, 8, 200}) {
      Bytes packed(size);
      for (std::uint8_t& byte : packed) byte = static_cast<std::uint8_t>(random());
      packed[size - 1] = static_cast<std::uint8_t>(trailer);
      inputs.push_back(packed);
    }
  }
  return inputs;
}

TEST_F(StreamsTest, DecoderSplitAtEveryOffsetIsDecode) {
  for (const auto& [name, tree] : trees()) {
    huff::Decoder decoder(tree);
    for (const Bytes& packed : packedInputs(tree)) {
      const Bytes whole = huff::decode(packed, tree);
      for (std::size_t cut = 0; cut <= packed.size(); ++cut) {
        ASSERT_SAME_BYTES(inPieces(&decoder, packed, {cut}), whole) << name << ", " << packed.size() << " cut at " << cut;
      }
      for (std::size_t cut = 0; cut + 1 < packed.size(); ++cut) {
        ASSERT_SAME_BYTES(inPieces(&decoder, packed, {cut, cut + 1}), whole) << name << " one byte at " << cut;
      }
    }
  }
}

TEST_F(StreamsTest, LargeInputsInRandomPieces) {
  const Bytes text = testtext::englishLikeText(3 << 20, 8);
  std::mt19937 random(9);
  for (const auto& [name, tree] : trees()) {
    const Bytes packed = huff::encode(text, tree);
    for (int round = 0; round < 3; ++round) {
      // Pieces of up to 1, 100 and 100000 bytes.
      const std::size_t largest = std::array<std::size_t, 3>{1, 100, 100000}[static_cast<std::size_t>(round)];
      const auto cutsOf = [&](std::size_t size) {
        std::vector<std::size_t> cuts;
        for (std::size_t at = 0; at < size && (largest > 1 || cuts.size() < 200000);) {
          at += 1 + random() % largest;
          if (at < size) cuts.push_back(at);
        }
        return cuts;
      };
      huff::Encoder encoder(tree);
      EXPECT_SAME_BYTES(inPieces(&encoder, text, cutsOf(text.size())), packed) << name << ", " << largest;
      huff::Decoder decoder(tree);
      EXPECT_SAME_BYTES(inPieces(&decoder, packed, cutsOf(packed.size())), text) << name << ", " << largest;
    }
  }
}

// The Decoder gives every code that ends before the last HELD_BYTES_MAX bytes
// it has been given, so that data coming in pieces comes out as it comes.
TEST_F(StreamsTest, TheDecoderHoldsBackOnlyTheEnd) {
  const Bytes text = testtext::englishLikeText(20000, 10);
  for (const auto& [name, tree] : trees()) {
    const Bytes packed = huff::encode(text, tree);
    std::vector<std::uint64_t> codeEnds;  // in bits, of each text byte
    std::uint64_t bits = 0;
    for (const std::uint8_t byte : text) codeEnds.push_back(bits += tree.code(byte).size());
    huff::Decoder decoder(tree);
    std::size_t given = 0;
    std::size_t decoded = 0;
    for (std::size_t piece : {1, 7, 40, 500, 3000}) {
      for (int k = 0; k < 3 && given + piece < packed.size(); ++k) {
        decoded += decoder.update(std::span(packed).subspan(given, piece)).size();
        given += piece;
        const std::uint64_t certain = given > huff::Decoder::HELD_BYTES_MAX ? 8 * (given - huff::Decoder::HELD_BYTES_MAX) : 0;
        const auto ended = static_cast<std::size_t>(std::upper_bound(codeEnds.begin(), codeEnds.end(), certain) - codeEnds.begin());
        EXPECT_GE(decoded, ended) << name << " after " << given << " bytes";
      }
    }
  }
}

TEST_F(StreamsTest, AnEncoderRefusingAByteIsAsItWasBefore) {
  write("three.tree", threeLeafTreeFile());
  const huff::Tree three = huff::Tree::load(path("three.tree"));
  huff::Encoder encoder(three);
  Bytes packed = encoder.update(std::string_view("abcab"));
  EXPECT_EQ(errorOf([&] { encoder.update(std::string_view("cad")); }), "no code for byte 100: the tree has no leaf for it");
  append(&packed, encoder.update(std::string_view("c")));
  append(&packed, encoder.finish());
  EXPECT_EQ(packed, huff::encode(std::string_view("abcabc"), three));
}

TEST_F(StreamsTest, WholeStreamsOverDescriptorsAndIostreams) {
  const Bytes text = testtext::englishLikeText(700000, 11);  // more than a few blocks of reading
  const huff::Tree tree = huff::Tree::fromText(text, {});
  const Bytes packed = huff::encode(text, tree);
  write("text", textOf(text));

  const auto run = [&](const char* from, const char* to, bool encoding) {
    const int in = open(path(from).c_str(), O_RDONLY);
    const int out = open(path(to).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::uint64_t written = encoding ? huff::encodeStream(in, out, tree) : huff::decodeStream(in, out, tree);
    close(in);
    close(out);
    return written;
  };
  EXPECT_EQ(run("text", "text.huf", true), packed.size());
  EXPECT_SAME_BYTES(read("text.huf"), textOf(packed));
  EXPECT_EQ(run("text.huf", "back", false), text.size());
  EXPECT_SAME_BYTES(read("back"), textOf(text));

  // Through a pipe, which gives its bytes in pieces of its own.
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  std::thread writer([&] {
    const std::string bytes = textOf(packed);
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t put = ::write(pipeFds[1], bytes.data() + at, std::min<std::size_t>(bytes.size() - at, 777));
      if (put <= 0) break;
      at += static_cast<std::size_t>(put);
    }
    close(pipeFds[1]);
  });
  const int out = open(path("piped").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  huff::decodeStream(pipeFds[0], out, tree);
  writer.join();
  close(pipeFds[0]);
  close(out);
  EXPECT_SAME_BYTES(read("piped"), textOf(text));

  std::istringstream textIn(textOf(text));
  std::ostringstream packedOut;
  EXPECT_EQ(huff::encodeStream(textIn, packedOut, tree), packed.size());
  EXPECT_SAME_BYTES(packedOut.str(), textOf(packed));
  std::istringstream packedIn(packedOut.str());
  std::ostringstream textOut;
  EXPECT_EQ(huff::decodeStream(packedIn, textOut, tree), text.size());
  EXPECT_SAME_BYTES(textOut.str(), textOf(text));

  std::istringstream shortIn(std::string(1, '\x05'));
  std::ostringstream nothing;
  EXPECT_EQ(errorOf([&] { huff::decodeStream(shortIn, nothing, tree); }), "the packed data is shorter than 2 bytes");
}

}  // namespace
