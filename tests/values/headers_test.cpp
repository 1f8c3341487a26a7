// The headers that say what values follow: each format's header becomes a
// segment of bytes and its data a segment of its type, the lengths adding up
// to the text; a header that is cut short, does not parse or points outside
// the text gives nothing, and one longer than the bytes given asks for more.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "values/valueheaders.h"

namespace huff {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Lowest byte first, so 16 in a width of 4 becomes 10 00 00 00; bits above the width are dropped.
void putLe(Bytes* bytes, std::uint64_t value, int width) {
  for (int k = 0; k < width; ++k) bytes->push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}
void putText(Bytes* bytes, const std::string& text) { bytes->insert(bytes->end(), text.begin(), text.end()); }

// Version 1 has a 2-byte dictionary length and so 10 bytes before the dictionary; the others have
// 4 and 12. The shape stays (3,) whatever dataBytes is, so the segment lengths the tests expect
// come from the size of the text and not from the shape.
Bytes npy(const std::string& descr, std::size_t dataBytes, int version = 1) {
  std::string dict = "{'descr': " + descr + ", 'fortran_order': False, 'shape': (3,), }";
  const std::size_t fixed = version == 1 ? 10 : 12;
  while ((fixed + dict.size() + 1) % 64 != 0) dict += ' ';
  dict += '\n';
  Bytes bytes;
  putText(&bytes, std::string("\x93NUMPY", 6));
  bytes.push_back(static_cast<std::uint8_t>(version));
  bytes.push_back(0);
  putLe(&bytes, dict.size(), version == 1 ? 2 : 4);
  putText(&bytes, dict);
  bytes.resize(bytes.size() + dataBytes, 0x3F);
  return bytes;
}

// The 8-byte length covers the JSON alone, and data_offsets count from the first byte after it.
Bytes safetensors(const std::string& json, std::size_t dataBytes) {
  Bytes bytes;
  putLe(&bytes, json.size(), 8);
  putText(&bytes, json);
  bytes.resize(bytes.size() + dataBytes, 0x3C);
  return bytes;
}

// dataSize is what the data chunk claims and dataBytes what really follows, so a test can make the
// two disagree. With the LIST chunk the samples start at byte 56.
Bytes wav(int format, int channels, int bits, std::uint32_t dataSize, std::size_t dataBytes, std::size_t after = 0) {
  Bytes bytes;
  putText(&bytes, "RIFF");
  putLe(&bytes, 36 + dataBytes, 4);
  putText(&bytes, "WAVEfmt ");
  putLe(&bytes, 16, 4);
  putLe(&bytes, format, 2);
  putLe(&bytes, channels, 2);
  putLe(&bytes, 44100, 4);
  putLe(&bytes, 44100 * channels * bits / 8, 4);
  putLe(&bytes, channels * bits / 8, 2);
  putLe(&bytes, bits, 2);
  putText(&bytes, "LIST");  // a chunk of an odd size before the data, padded
  putLe(&bytes, 3, 4);
  // Three bytes of content and one of padding. Without the explicit 4 the string would stop at the
  // first NUL, and the data chunk would start two bytes early.
  putText(&bytes, std::string("ab\0\0", 4));
  putText(&bytes, "data");
  putLe(&bytes, dataSize, 4);
  bytes.resize(bytes.size() + dataBytes + after, 0x11);
  return bytes;
}

ValueTransform typed(ValueKind kind, bool bigEndian = false) { return ValueTransform{ValueType{kind, bigEndian}, false}; }
const ValueTransform BYTES{};

// Hands over the whole text, so no header can be waiting for bytes that exist; the partial case
// below calls valuesSniff itself.
ValueSniff sniff(const Bytes& text) { return valuesSniff(text, text.size()); }

TEST(ValueHeaders, NpyHeadersGiveTheirElementType) {
  struct Case {
    std::string descr;
    int version;
    ValueTransform data;
  };
  // Both kinds of quote and all three versions occur. A complex '<c16' counts as F64, being two
  // doubles, and a '<M8[ns]' time as I64.
  const Case cases[] = {
      {"'<f4'", 1, typed(ValueKind::F32)},        {"'>i2'", 1, typed(ValueKind::I16, true)},
      {"'<f2'", 2, typed(ValueKind::F16)},        {"'|u1'", 1, BYTES},
      {"'<c16'", 3, typed(ValueKind::F64)},       {"'<M8[ns]'", 1, typed(ValueKind::I64)},
      {"\"<u8\"", 1, typed(ValueKind::U64)},
  };
  for (const Case& c : cases) {
    const Bytes text = npy(c.descr, 4000, c.version);
    const ValueSniff found = sniff(text);
    EXPECT_EQ(found.kind, ValueHeaderKind::Npy) << c.descr;
    const std::uint64_t header = text.size() - 4000;
    // Data that stays plain bytes is not split from its header: one segment then covers the text.
    const std::vector<ValueSegment> expected =
        valueTransformNone(c.data) ? std::vector<ValueSegment>{{text.size(), BYTES}}
                                   : std::vector<ValueSegment>{{header, BYTES}, {4000, c.data}};
    EXPECT_EQ(found.segments, expected) << c.descr;
  }
}

// The expected segments follow the offsets, not the order of the names in the JSON. The two BF16
// tensors stay apart because the F32 one lies between them, and the brackets and escaped quotes
// inside the metadata string must not count as structure.
TEST(ValueHeaders, SafetensorsRunsOfOneTypeAreSegments) {
  // Out of order in the header, with metadata, a gap and bytes after the last.
  const std::string json =
      R"({"__metadata__":{"format":"pt","n":"{[\"x\"]}"},)"
      R"("b.norm":{"dtype":"F32","shape":[16],"data_offsets":[2000,2064]},)"
      R"("a.weight":{"shape":[1000],"dtype":"BF16","data_offsets":[0,2000]},)"
      R"("c.weight":{"dtype":"BF16","shape":[500],"data_offsets":[2064,3064]},)"
      R"("d.mask":{"dtype":"BOOL","shape":[8],"data_offsets":[3100,3108]}}    )";
  const Bytes text = safetensors(json, 3200);
  const ValueSniff found = sniff(text);
  EXPECT_EQ(found.kind, ValueHeaderKind::Safetensors);
  // The four spaces that end the JSON belong to the header.
  const std::uint64_t header = 8 + json.size();
  // The last 136 bytes are the gap of 36, the 8 of the BOOL tensor and the 92 after it, joined as
  // one segment of bytes.
  const std::vector<ValueSegment> expected{{header, BYTES},
                                           {2000, typed(ValueKind::BF16)},
                                           {64, typed(ValueKind::F32)},
                                           {1000, typed(ValueKind::BF16)},
                                           {3200 - 3064, BYTES}};
  EXPECT_EQ(found.segments, expected);

  // A header longer than the bytes given: asks for all of it.
  const ValueSniff partial = valuesSniff(std::span(text).first(100), text.size());
  // The first 100 bytes hold the length field, which is enough to work out the size wanted: the
  // header's, not the whole text's.
  EXPECT_EQ(partial.needBytes, header);
  EXPECT_TRUE(partial.segments.empty());
}

TEST(ValueHeaders, HeadersThatCannotBeTrustedGiveNothing) {
  const std::string tensor = R"({"w":{"dtype":"F32","shape":[4],"data_offsets":[0,16]}})";
  Bytes cut = npy("'<f4'", 0);
  // Takes off the newline and four spaces of padding, so the stated dictionary length runs past
  // the end.
  cut.resize(cut.size() - 5);
  Bytes shortWav = wav(1, 1, 16, 100, 100);
  // Byte 30 falls inside the content of the fmt chunk, which spans bytes 20 to 35.
  shortWav.resize(30);
  // The third case has overlapping tensors, [0,16) and [8,24), though both lie within the 24 bytes
  // of data. The long offset does not fit in 64 bits.
  const Bytes cases[] = {
      safetensors(tensor, 15),                                                    // data past the end
      safetensors(R"({"w":{"dtype":"F32","data_offsets":[16,0]}})", 16),          // backwards
      safetensors(R"({"w":{"dtype":"F32","data_offsets":[0,16]},"v":{"dtype":"F32","data_offsets":[8,24]}})", 24),
      safetensors(R"({"w":{"dtype":"F32","data_offsets":[0,16]})", 16),           // unclosed
      safetensors(R"({"w":{"dtype":"F32","data_offsets":[0,16]}} x)", 16),        // not spaces after
      safetensors(R"({"w":{"dtype":"F32"}})", 16),                                // no offsets
      safetensors(R"({"w":{"dtype":"F32","data_offsets":[0,99999999999999999999999]}})", 16),
      npy("[('a', '<f4'), ('b', '<i2')]", 60),                                    // structured
      npy("'<U5'", 60),
      cut,
      shortWav,
      Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'},
      Bytes{'{', '}'},
      Bytes{},
  };
  for (const Bytes& text : cases) {
    const ValueSniff found = sniff(text);
    EXPECT_TRUE(found.segments.empty()) << std::string(text.begin(), text.end());
    // A needBytes of 0 tells a refusal from a request for more, which also comes with no segments.
    EXPECT_EQ(found.needBytes, 0u) << std::string(text.begin(), text.end());
  }
  // A deep nest is refused, not followed down.
  std::string deep = R"({"__metadata__":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // A reader that recursed for each bracket would need 100000 levels of stack here.
  EXPECT_TRUE(sniff(safetensors(deep, 0)).segments.empty());
}

TEST(ValueHeaders, WavSamplesGiveTheirTypeAndTheChunksAfterStayBytes) {
  struct Case {
    int format, channels, bits;
    ValueTransform data;
  };
  // For 16-bit PCM (format 1) the type spans a whole frame: two channels make 4 bytes, I32, and
  // four make I64. Stereo floats (format 3) keep the type of one sample, F32. Samples of 24 and 8
  // bits stay bytes.
  const Case cases[] = {
      {1, 1, 16, typed(ValueKind::I16)}, {1, 2, 16, typed(ValueKind::I32)}, {1, 4, 16, typed(ValueKind::I64)},
      {1, 1, 32, typed(ValueKind::I32)}, {3, 2, 32, typed(ValueKind::F32)}, {3, 1, 64, typed(ValueKind::F64)},
      {1, 2, 24, BYTES},                 {1, 1, 8, BYTES},
  };
  for (const Case& c : cases) {
    // 6000 is a multiple of every frame size in the table, from 1 to 8 bytes, so no frame is cut.
    const Bytes text = wav(c.format, c.channels, c.bits, 6000, 6000, 50);
    const ValueSniff found = sniff(text);
    // 6050 is the data and the 50 bytes after it; what remains is the header, LIST chunk included.
    const std::uint64_t header = text.size() - 6050;
    const std::vector<ValueSegment> expected =
        valueTransformNone(c.data) ? std::vector<ValueSegment>{{text.size(), BYTES}}
                                   : std::vector<ValueSegment>{{header, BYTES}, {6000, c.data}, {50, BYTES}};
    EXPECT_EQ(found.kind, ValueHeaderKind::Wav);
    EXPECT_EQ(found.segments, expected) << c.format << " " << c.channels << " " << c.bits;
  }
  // A stream's size of 0: the data runs to the end.
  const Bytes stream = wav(1, 1, 16, 0, 5000);
  EXPECT_EQ(sniff(stream).segments,
            (std::vector<ValueSegment>{{stream.size() - 5000, BYTES}, {5000, typed(ValueKind::I16)}}));
}

}  // namespace
}  // namespace huff
