// encode and decode of buffers: the program's bytes, round trips at every size
// a message may have, callers' buffers, and the refusals.
#include <gtest/gtest.h>

#include <random>

#include "api/api_fixture.h"
#include "support/english_text.h"
#include "support/same_bytes.h"
#include "support/shipped_tree.h"

namespace {

// The fixture adds nothing to CliTest but a name; its scratch folder and program runner serve the
// tests that compare the library with huff. In the packed form that these tests pin down, the code
// bits come first and one last byte counts the valid bits of the data byte before it.
class BuffersTest : public CliTest {};

TEST_F(BuffersTest, KnownPackedBytesWithTheBuiltinTree) {
  SKIP_UNLESS_SHIPPED_BUILTIN_TREE();
  const huff::Tree tree = huff::Tree::builtin();
  // The code of byte 255 takes 171 bits here: 22 data bytes, of which the last has 3 valid bits,
  // so 21 * 8 + 3. Only the first data byte has bits set.
  Bytes byte255Packed{0xF0};
  byte255Packed.resize(22, 0);
  byte255Packed.push_back(3);
  const struct {
    Bytes text, packed;
  } cases[] = {
      {bytesFrom("the"), {0x1A, 0x1E, 0x05}},
      {{255}, byte255Packed},
      {{}, {8}},
  };
  // An empty text packs to the lone trailer 8, and that one byte has to decode to nothing again
  // rather than be refused as short.
  for (const auto& c : cases) {
    EXPECT_EQ(huff::encode(c.text, tree), c.packed);
    EXPECT_EQ(huff::decode(c.packed, tree), c.text);
  }
  EXPECT_EQ(huff::encode(std::string_view("the"), tree), (Bytes{0x1A, 0x1E, 0x05}));
}

// Text in std::string and string_view, both ways, is the same bytes.
TEST_F(BuffersTest, TextInStringsIsTheSameBytes) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL inside the string; a plain literal passed as a C string would end
  // there. The text below uses only bytes that occur in this sample.
  const huff::Tree tree = huff::Tree::fromText("a sample of \xC3\xA9 and \0 bytes"s);
  const std::string text = "\xC3\xA9 and \0 bytes, a sample"s;
  const Bytes packed = huff::encode(bytesFrom(text), tree);
  EXPECT_EQ(huff::encode(text, tree), packed);
  // The buffer has the size of the bound, which may exceed the result, so the returned count is
  // what tells how much was written.
  Bytes out(huff::encodedSizeBound(text.size(), tree));
  EXPECT_EQ(huff::encodeTo(text, tree, out), packed.size());
  EXPECT_EQ(huff::decodeString(packed, tree), text);
  const std::string packedString = textOf(packed);
  EXPECT_EQ(huff::decodeString(packedString, tree), text);
  EXPECT_EQ(huff::decode(packedString, tree), bytesFrom(text));
  Bytes back(text.size());
  EXPECT_EQ(huff::decodeTo(packedString, tree, back), text.size());
  EXPECT_EQ(huff::decodeString(Bytes{8}, tree), "");
}

TEST_F(BuffersTest, RoundTripsAtEverySizeWithBothKindsOfTree) {
  // The sample is as long as the largest size below, so every size can be cut from its front.
  const Bytes sample = testtext::englishLikeText(1 << 20, 7);
  const huff::Tree fitted = huff::Tree::fromText(sample);
  for (const huff::Tree& tree : {huff::Tree::builtin(), fitted}) {
    for (std::size_t size : {0, 1, 2, 15, 16, 17, 33, 48, 49, 50, 63, 64, 65, 255, 256, 4095, 4096, 100000, 1 << 20}) {
      const Bytes text(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(size));
      const Bytes packed = huff::encode(text, tree);
      ASSERT_SAME_BYTES(huff::decode(packed, tree), text) << size;

      // The buffers here have exactly the size of the result: encodeTo and decodeTo must manage
      // without a spare byte, and may not refuse a buffer that just fits.
      Bytes out(packed.size());
      ASSERT_EQ(huff::encodeTo(text, tree, out), packed.size()) << size;
      EXPECT_SAME_BYTES(out, packed) << size;
      Bytes back(text.size());
      ASSERT_EQ(huff::decodeTo(packed, tree, back), text.size()) << size;
      EXPECT_SAME_BYTES(back, text) << size;
      EXPECT_LE(packed.size(), huff::encodedSizeBound(size, tree));
      EXPECT_LE(text.size(), huff::decodedSizeBound(packed.size(), tree));
    }
  }
}

// The program's expansion of any bytes at all, codes cut short and odd
// trailers included, is what decode gives: with the built-in tree, a fitted
// tree whose bytes that never occurred have codes of up to 255 bits, and a tree
// that holds one byte at two leaves.
TEST_F(BuffersTest, DecodesAnyBytesAsTheProgramExpandsThem) {
  // The trees go through files so that the program and the library read the same ones.
  huff::Tree::builtin().save(path("builtin.tree"));
  huff::Tree::fromText(std::string_view("aaaaaaaaaab")).save(path("fitted.tree"));
  std::string twice = threeLeafTreeFile();
  // A node's letter is the first of its five bytes after the six of the header, so node 4, the
  // leaf of 'c', has its letter at byte 26. Codes "10" and "11" then both decode to 'b'.
  twice[6 + 5 * 4] = 'b';  // the leaves of 'b' and 'c' both hold 'b'
  write("twice.tree", twice);
  // The fixed seed gives the same inputs on every run, so a failure can be repeated.
  std::mt19937 random(12);
  for (const char* treeName : {"builtin.tree", "fitted.tree", "twice.tree"}) {
    const huff::Tree tree = huff::Tree::load(path(treeName));
    for (const std::size_t size : {2u, 3u, 33u, 34u, 48u, 49u, 50u, 51u, 52u, 100u, 256u, 257u, 258u, 1000u, 5000u}) {
      // The trailer counts valid bits, so 0, 9 and 255 lie outside the range of 1 to 8. They must
      // still expand, and to the same bytes on both sides.
      for (int trailer : {0, 1, 5, 8, 9, 255}) {
        Bytes packed(size);
        for (std::uint8_t& byte : packed) byte = static_cast<std::uint8_t>(random());
        packed[size - 1] = static_cast<std::uint8_t>(trailer);
        write("in.huf", textOf(packed));
        const RunResult run = huff({"out.txt", "in.huf", treeName, "x"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_SAME_BYTES(textOf(huff::decode(packed, tree)), read("out.txt"))
            << treeName << ", " << size << " bytes, trailer " << trailer;
      }
    }
  }
}

TEST_F(BuffersTest, ShortInputsAndBytesWithoutALeafAreRefused) {
  write("three.tree", threeLeafTreeFile());
  const huff::Tree three = huff::Tree::load(path("three.tree"));
  // Bits fill a byte from the lowest up: "0", "10", "11", "0" make the sequence 010110, which
  // reads 0b011010 as a number, and 6 bits are valid.
  EXPECT_EQ(huff::encode(std::string_view("abca"), three), (Bytes{0b011010, 6}));
  EXPECT_EQ(errorOf([&] { huff::encode(std::string_view("abd"), three); }),
            "no code for byte 100: the tree has no leaf for it");
  Bytes out(64);
  // 0xC8 is negative where char is signed; the message has to name it as 200. The buffer is roomy
  // enough that only the missing code can be the reason.
  EXPECT_EQ(errorOf([&] { huff::encodeTo(bytesFrom("ab\xC8"), three, out); }),
            "no code for byte 200: the tree has no leaf for it");

  EXPECT_EQ(huff::decode(Bytes{8}, three), Bytes{});
  // Braces make a vector of that one value, not of that size. Unlike the lone 8 above, a lone 5 or
  // 0 is refused.
  for (const Bytes& packed : {Bytes{}, Bytes{5}, Bytes{0}}) {
    EXPECT_EQ(errorOf([&] { huff::decode(packed, three); }),
              "the packed data is shorter than 2 bytes");
  }
}

TEST_F(BuffersTest, CallersBuffersTooSmallAreRefusedAndBoundsSuffice) {
  const huff::Tree tree = huff::Tree::builtin();
  const Bytes text = testtext::englishLikeText(3000, 3);
  const Bytes packed = huff::encode(text, tree);
  // The last room is a single byte short, which catches a check that is off by one.
  for (std::size_t room : {std::size_t{0}, std::size_t{1}, packed.size() - 1}) {
    Bytes out(room);
    EXPECT_EQ(errorOf([&] { huff::encodeTo(text, tree, out); }), "output full: the buffer has no room for the result");
  }
  for (std::size_t room : {std::size_t{0}, std::size_t{31}, text.size() - 1}) {
    Bytes out(room);
    EXPECT_EQ(errorOf([&] { huff::decodeTo(packed, tree, out); }), "output full: the buffer has no room for the result");
  }

  // The worst cases: every byte the one of the longest code, or of the shortest.
  std::size_t longest = 0;
  // Both variables hold a byte value, not a length. They start at byte 0, and on a tie the lower
  // byte stays.
  std::size_t shortest = 0;
  for (int byte = 0; byte < 256; ++byte) {
    const std::size_t length = tree.code(static_cast<std::uint8_t>(byte)).size();
    if (length > tree.code(static_cast<std::uint8_t>(longest)).size()) longest = static_cast<std::size_t>(byte);
    if (length < tree.code(static_cast<std::uint8_t>(shortest)).size()) shortest = static_cast<std::size_t>(byte);
  }
  for (std::size_t size : {1, 7, 8, 1000}) {
    const Bytes worst(size, static_cast<std::uint8_t>(longest));
    Bytes out(huff::encodedSizeBound(size, tree));
    // Equality, not just enough room: a text made only of the byte with the longest code must
    // reach the bound exactly.
    EXPECT_EQ(huff::encodeTo(worst, tree, out), huff::encodedSizeBound(size, tree));
    const Bytes most(size, static_cast<std::uint8_t>(shortest));
    const Bytes packedMost = huff::encode(most, tree);
    // The bound knows only the packed size and the tree, not the trailer, so it may exceed the
    // true size; the count returned must still be exact.
    Bytes back(huff::decodedSizeBound(packedMost.size(), tree));
    EXPECT_EQ(huff::decodeTo(packedMost, tree, back), size);
  }
}

}  // namespace
