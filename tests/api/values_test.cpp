// Arrays of numbers through huff::hz: every type, delta and byte order comes
// back exactly at any length, with the same bytes on every thread count and
// huffz's own for the same --type; the default finds headers and keeps
// planes only where they pay; standard input packs as its file does; and damaged
// values in a header are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/api_fixture.h"
#include "support/english_text.h"
#include "support/value_arrays.h"

namespace {

using huff::ErrorCode;
using huff::hz::Transform;

constexpr std::size_t FRAME_MIB = std::size_t{1} << 20;

class ValuesTest : public CliTest {
 protected:
  static huff::hz::CompressOptions withTransform(const Transform& transform, unsigned threads = 1) {
    huff::hz::CompressOptions options;
    options.transform = transform;
    options.threads = threads;
    return options;
  }
};

// Values of every width that climb slowly, so that deltas pay, over lengths
// that end inside a value and past several blocks.
Bytes climbing(std::size_t size) {
  Bytes bytes(size);
  std::uint64_t value = 0x0123456789ABCDEF;
  for (std::size_t i = 0; i < size; ++i) {
    if (i % 8 == 0) value += (i * 2654435761u >> 7) % 9;
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * (i % 8)));
  }
  return bytes;
}

TEST_F(ValuesTest, EveryTypeComesBackAsHuffzPacksIt) {
  struct Case {
    const char* type;
    bool delta;
    std::size_t size;
  };
  const Case cases[] = {
      {"bf16", false, 3 * FRAME_MIB + 1},  {"i16be", true, 2 * FRAME_MIB + 333}, {"f32", true, 5 * FRAME_MIB / 2 + 3},
      {"u32be", false, 100003},            {"f64", true, 3 * FRAME_MIB + 7},     {"i64be", true, 70001},
      {"u8", true, 200001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.delta ? " --delta" : ""));
    const Bytes text = climbing(c.size);
    const Transform transform = Transform::parse(c.type, c.delta);
    const std::vector<std::uint8_t> packed = huff::hz::compress(text, withTransform(transform));
    for (const unsigned threads : {2u, 3u, 15u}) {
      EXPECT_EQ(huff::hz::compress(text, withTransform(transform, threads)), packed) << threads << " threads";
    }
    EXPECT_EQ(huff::hz::decompress(packed), text);
    EXPECT_EQ(huff::hz::decompress(packed, {.threads = 4}), text);
    write("in", textOf(text));
    std::vector<std::string> args{"-c", std::string("--type=") + c.type};
    if (c.delta) args.push_back("--delta");
    args.push_back("in");
    const RunResult run = huffz(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(bytesFrom(run.out), packed);
    const std::vector<huff::hz::Member> members = huff::hz::members(packed);
    ASSERT_EQ(members.size(), 1u);
    ASSERT_EQ(members[0].values.size(), 1u);
    EXPECT_EQ(members[0].values[0].length, text.size());
    // The type given, with the delta asked for or found to pay.
    EXPECT_EQ(members[0].values[0].transform.type, transform.type);
    if (c.delta) {
      EXPECT_TRUE(members[0].values[0].transform.delta);
    }
  }
}

TEST_F(ValuesTest, TheDefaultReadsHeadersAndKeepsOnlyWhatPays) {
  const Bytes weights = testvalues::bf16Weights(1 << 20);
  const Bytes english = bytesFrom(CliTest::english(1 << 20));
  const Bytes npy = testvalues::npyFile("'<f2'", weights);
  const auto valuesOf = [](const Bytes& text) { return huff::hz::members(huff::hz::compress(text))[0].values; };
  using Values = std::vector<huff::hz::Member::Values>;
  EXPECT_EQ(valuesOf(english), Values{});
  // Floats pay for their sign below their mantissa: the exponent makes a
  // plane of its own.
  const auto signLast = [](const char* type) {
    Transform transform = Transform::parse(type);
    transform.signLast = true;
    return transform;
  };
  EXPECT_EQ(valuesOf(weights), (Values{{weights.size(), signLast("u16")}}));
  // The header's bytes as they are, then what it says follows.
  EXPECT_EQ(valuesOf(npy), (Values{{npy.size() - weights.size(), Transform::parse("u8")},
                                   {weights.size(), signLast("f16")}}));
  // Planes pay on weights, and the text packs as it did.
  const huff::hz::CompressOptions asItIs = withTransform(Transform::parse("u8"));
  EXPECT_LT(huff::hz::compress(weights).size(), huff::hz::compress(weights, asItIs).size());
  EXPECT_EQ(huff::hz::compress(english), huff::hz::compress(english, asItIs));
  // A transform needs frames.
  huff::hz::CompressOptions oneTree = withTransform(Transform::parse("bf16"));
  oneTree.trees = huff::hz::Trees::OneTree;
  EXPECT_EQ(caught([&] { huff::hz::compress(weights, oneTree); }).code, ErrorCode::BadArgument);
  const Caught unknown = caught([] { Transform::parse("f32le"); });
  EXPECT_EQ(unknown.code, ErrorCode::BadArgument);
  EXPECT_EQ(unknown.what,
            "type 'f32le' is not one of u8, i16, u16, f16, bf16, i32, u32, f32, i64, u64, f64 (\"be\" after any but u8 "
            "for big-endian)");
  EXPECT_EQ(Transform::parse("f32be", true).name(), "f32be+delta");
  // A type given names its values in the header of any text, which the
  // bound holds.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{13}, std::size_t{5000}}) {
    const huff::hz::CompressOptions typed = withTransform(Transform::parse("f64be", true));
    const Bytes text(size, 0xF7);
    EXPECT_LE(huff::hz::compress(text, typed).size(), huff::hz::compressedSizeBound(size, typed)) << size;
    EXPECT_EQ(huff::hz::decompress(huff::hz::compress(text, typed)), text) << size;
  }
}

// Standard input from a file packs into the file's bytes; a pipe, a member
// for each MiB with its own values chosen, within 0.1% of them.
TEST_F(ValuesTest, StandardInputPacksAsItsFileAndAPipeWithinATenthOfAPercent) {
  const std::size_t size = (std::size_t{16} << 20) + 12345;
  const Bytes weights = testvalues::bf16Weights(size / 2);
  const std::string english = CliTest::english(size);
  const std::string huffz = shellQuote(std::string(HUFF_BINARY_DIR) + "/huffz");
  for (const std::string& text : {textOf(weights), english}) {
    write("in", text);
    const RunResult file = this->huffz({"-c", "in"});
    const RunResult redirected = shell(huffz + " -c < in | cat");
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(redirected.out, file.out);
    const RunResult piped = shell("cat in | " + huffz + " -c > piped.hz");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_LT(static_cast<double>(read("piped.hz").size()), 1.001 * static_cast<double>(file.out.size()));
    EXPECT_EQ(this->huffz({"-dc", "piped.hz"}).out, text);
  }
}

TEST_F(ValuesTest, DamagedValuesInAHeaderAreRefused) {
  const Bytes text = testvalues::bigEndianWave(100000);
  const std::vector<std::uint8_t> good = huff::hz::compress(text, withTransform(Transform::parse("i16be")));
  ASSERT_EQ(good[5], 8);   // the flag of values
  ASSERT_EQ(good[14], 1);  // one segment, after the 14 bytes of the fixed part
  struct Damage {
    const char* what;
    std::vector<std::uint8_t> packed;
    std::string words;
  };
  const auto changed = [&](std::size_t at, std::uint8_t to) {
    std::vector<std::uint8_t> bytes = good;
    bytes[at] = to;
    return bytes;
  };
  const std::string prefix = "damaged: the values in the header are not sound (";
  const Damage damages[] = {
      {"no segments", changed(14, 0), prefix + "its segments do not make the text's length)"},
      {"an unknown type", changed(15, 11), prefix + "transform 11 is unknown)"},
      {"the high bit", changed(15, 0x81), prefix + "transform 129 is unknown)"},
      {"a byte's sign", changed(15, 0x40), prefix + "transform 64 is unknown)"},
      {"big-endian bytes", changed(15, 0x10), prefix + "transform 16 is unknown)"},
      {"a length short of the text", changed(16, static_cast<std::uint8_t>(good[16] ^ 1)),
       prefix + "its segments do not make the text's length)"},
      {"cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 16), "damaged: the data is cut short"},
      {"another flag", changed(5, 9), "damaged: unknown flags 9 in the header"},
  };
  for (const Damage& damage : damages) {
    const Caught refused = caught([&] { huff::hz::decompress(damage.packed); });
    EXPECT_EQ(refused.code, ErrorCode::BadInput) << damage.what;
    EXPECT_EQ(refused.what, damage.words) << damage.what;
  }
  // Frames decoded as the other byte order give another text, which its
  // CRC-32 refuses.
  std::vector<std::uint8_t> order = changed(15, static_cast<std::uint8_t>(good[15] ^ 0x10));
  EXPECT_EQ(caught([&] { huff::hz::decompress(order); }).what,
            "damaged: the CRC-32 of what it expands to is not the one it was packed with");
}

}  // namespace
