// Bit files: the packed-file format, the reader's refills and end
// test, trailer values the writer never makes, and failures.
#include "files/bitfile.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "files/files_test_support.h"
#include "files/packedstream.h"
#include "support/packing.h"

using namespace huff;

namespace {

using files_test::Bytes;
using files_test::exists;
using files_test::readFile;
using files_test::writeFile;
using Bits = std::vector<int>;

Bits randomBits(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  Bits bits(count);
  for (int& bit : bits) bit = static_cast<int>(random() & 1u);
  return bits;
}

Bytes randomBytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random());
  return bytes;
}

Bytes packedForm(const Bits& bits) {
  const testsupport::PackedBytes packed = testsupport::packedStream(bits);
  return Bytes(packed.begin(), packed.end());
}

// Every bit of some data bytes, lowest bit of each byte first.
Bits streamBitsOf(const Bytes& data, std::size_t count) {
  Bits bits;
  for (std::size_t k = 0; k < count; ++k) bits.push_back((data[k / 8] >> (k % 8)) & 1);
  return bits;
}

int openFileDescriptors() {
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return -1;
  int count = 0;
  while (readdir(folder) != nullptr) ++count;
  closedir(folder);
  return count;
}

class BitFileTest : public files_test::ScratchTest {
 protected:
  // Writes the bits one by one and closes; every write must be taken.
  int writeBits(const std::string& name, const Bits& bits) {
    BitFile file{};
    if (bitFileOpen(&file, name.c_str(), FILE_WRITE) != 1) return -2;
    for (std::size_t k = 0; k < bits.size(); ++k) {
      const int taken = bitFileWriteBit(&file, bits[k]);
      EXPECT_EQ(taken, 1) << "bit " << k;
      if (taken != 1) break;
    }
    return bitFileClose(&file);
  }

  // Reads as the decoder does, while bitFileAtEnd is 0, and checks that the
  // end is final: one more read gives -1.  Stops after limit reads.
  Bits readBits(const std::string& name, std::size_t limit = 1u << 22) {
    BitFile file{};
    Bits bits;
    const int opened = bitFileOpen(&file, name.c_str(), FILE_READ);
    EXPECT_EQ(opened, 1) << name;
    if (opened != 1) return bits;
    EXPECT_EQ(bitFileAtEnd(&file), 0) << "at end before the first read";
    while (bitFileAtEnd(&file) == 0 && bits.size() < limit) {
      const int bit = bitFileReadBit(&file);
      EXPECT_TRUE(bit == 0 || bit == 1) << "read " << bits.size() << " gave " << bit;
      if (bit != 0 && bit != 1) break;
      bits.push_back(bit);
    }
    EXPECT_EQ(bitFileAtEnd(&file), 1);
    EXPECT_EQ(bitFileReadBit(&file), -1);
    EXPECT_EQ(bitFileAtEnd(&file), 1);
    EXPECT_EQ(bitFileClose(&file), 1);
    return bits;
  }
};

// Bits fill each byte from its lowest bit: written bit by bit, the exact bytes; read back,
// the same bits.
TEST_F(BitFileTest, WrittenBitsFillBytesFromTheLowestBit) {
  struct Case {
    const char* name;
    Bits bits;
    Bytes bytes;
  };
  const Case cases[] = {
      {"1,0,1", {1, 0, 1}, {5, 3}},
      {"8 bits 11000001", {1, 1, 0, 0, 0, 0, 0, 1}, {0x83, 8}},
      {"9 bits 100000001", {1, 0, 0, 0, 0, 0, 0, 0, 1}, {1, 1, 1}},
      {"one 0", {0}, {0, 1}},
      {"one 1", {1}, {1, 1}},
      {"8 zeros", Bits(8, 0), {0, 8}},
      {"16 ones", Bits(16, 1), {0xFF, 0xFF, 8}},
      {"7 ones", Bits(7, 1), {0x7F, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(packedForm(c.bits), c.bytes) << "the table itself";
    EXPECT_EQ(writeBits(path("packed"), c.bits), 1);
    EXPECT_EQ(readFile(path("packed")), c.bytes);
    EXPECT_EQ(readBits(path("packed")), c.bits);
    // The format's rules for writers, which the fast kernels follow too.
    EXPECT_EQ(packedStreamBytes(c.bits.size()), c.bytes.size());
    EXPECT_EQ(packedTrailer(c.bits.size() % 8), c.bytes.back());
    EXPECT_TRUE(packedTrailerSound(c.bytes.back()));
    EXPECT_EQ(packedSoundBits(c.bytes.size(), c.bytes.back()), c.bits.size());
  }
}

// Codes: '0' is the bit 0, every other character the bit 1, an empty code
// writes nothing; consecutive codes continue the same byte.
TEST_F(BitFileTest, WriteCodeWritesItsCharactersAsBits) {
  struct Case {
    std::vector<const char*> codes;
    Bytes bytes;
  };
  const Case cases[] = {
      {{"110", "0"}, {3, 4}},
      {{"1x0"}, {3, 3}},
      {{"1", "0", "1"}, {5, 3}},
      {{""}, {8}},
      {{"", "1", ""}, {1, 1}},
      {{"0000000011"}, {0x00, 0x03, 2}},
      {{"11000001"}, {0x83, 8}},
      {{"A ~0\x7f"}, {0x17, 5}},  // 1, 1, 1, 0, 1
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const char* code : c.codes) trace += std::string("\"") + code + "\" ";
    SCOPED_TRACE(trace);
    BitFile file{};
    ASSERT_EQ(bitFileOpen(&file, path("packed").c_str(), FILE_WRITE), 1);
    for (const char* code : c.codes) EXPECT_EQ(bitFileWriteCode(&file, code), 1);
    EXPECT_EQ(bitFileClose(&file), 1);
    EXPECT_EQ(readFile(path("packed")), c.bytes);
  }
}

// No bits give the single byte 8, and a reader needs at least two bytes: that
// file, an empty one and a missing one all fail to open, and a failed open
// leaves no stream open behind it.
TEST_F(BitFileTest, TooShortOrMissingFilesDoNotOpenForReading) {
  EXPECT_EQ(writeBits(path("nothing"), {}), 1);
  EXPECT_EQ(readFile(path("nothing")), Bytes{8});
  writeFile(path("empty"), {});
  writeFile(path("one byte"), Bytes{0});

  const int before = openFileDescriptors();
  for (const char* name : {"nothing", "empty", "one byte", "missing"}) {
    SCOPED_TRACE(name);
    BitFile file{};
    EXPECT_EQ(bitFileOpen(&file, path(name).c_str(), FILE_READ), 0);
  }
  EXPECT_EQ(openFileDescriptors(), before) << "a failed open left a stream open";
  EXPECT_FALSE(exists(path("missing")));
}

// The end shows right after the read of the last valid bit, never earlier and
// never before the first read; after it, reads give -1 and change nothing.
TEST_F(BitFileTest, AtEndTurnsOnWithTheLastValidBit) {
  writeFile(path("packed"), Bytes{5, 3});
  BitFile file{};
  ASSERT_EQ(bitFileOpen(&file, path("packed").c_str(), FILE_READ), 1);
  EXPECT_EQ(file.state, BITFILE_LAST);
  EXPECT_EQ(file.bufLen, 2);
  EXPECT_EQ(bitFileAtEnd(&file), 0);
  const int expected[] = {1, 0, 1};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE("read " + std::to_string(k));
    EXPECT_EQ(bitFileReadBit(&file), expected[k]);
    EXPECT_EQ(bitFileAtEnd(&file), k == 2 ? 1 : 0);
  }
  EXPECT_EQ(file.state, BITFILE_END);
  BitFile atEnd;
  std::memcpy(&atEnd, &file, sizeof file);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(bitFileReadBit(&file), -1);
  EXPECT_EQ(std::memcmp(&atEnd, &file, sizeof file), 0) << "a read after the end changed the record";
  EXPECT_EQ(bitFileAtEnd(&file), 1);
  EXPECT_EQ(bitFileClose(&file), 1);
}

TEST_F(BitFileTest, OperationsOfTheOtherDirectionAreRefused) {
  writeFile(path("packed"), Bytes{5, 3});
  BitFile reader{};
  ASSERT_EQ(bitFileOpen(&reader, path("packed").c_str(), FILE_READ), 1);
  EXPECT_EQ(bitFileWriteBit(&reader, 0), -1);
  EXPECT_EQ(bitFileWriteBit(&reader, 1), -1);
  EXPECT_EQ(bitFileWriteCode(&reader, "1"), 0);
  EXPECT_EQ(bitFileReadBit(&reader), 1) << "the refused writes moved the reader";
  EXPECT_EQ(bitFileClose(&reader), 1);
  EXPECT_EQ(readFile(path("packed")), (Bytes{5, 3}));

  BitFile writer{};
  ASSERT_EQ(bitFileOpen(&writer, path("out").c_str(), FILE_WRITE), 1);
  EXPECT_EQ(bitFileReadBit(&writer), -1);
  EXPECT_EQ(bitFileAtEnd(&writer), 0);
  EXPECT_EQ(bitFileWriteBit(&writer, 1), 1);
  EXPECT_EQ(bitFileAtEnd(&writer), 0);
  EXPECT_EQ(bitFileClose(&writer), 1);
  EXPECT_EQ(readFile(path("out")), (Bytes{1, 1}));
}

// A bit other than 0 and 1 is refused and leaves no trace in the file.
TEST_F(BitFileTest, BadBitValuesAreRefused) {
  BitFile file{};
  ASSERT_EQ(bitFileOpen(&file, path("out").c_str(), FILE_WRITE), 1);
  EXPECT_EQ(bitFileWriteBit(&file, 1), 1);
  for (const int bad : {2, -1, 3, 255, 256, int{'0'}, int{'1'}}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(bitFileWriteBit(&file, bad), -1);
    EXPECT_EQ(file.bitPos, 1);
    EXPECT_EQ(file.buffer[0], 1);
  }
  EXPECT_EQ(bitFileWriteBit(&file, 0), 1);
  EXPECT_EQ(bitFileWriteBit(&file, 1), 1);
  EXPECT_EQ(bitFileClose(&file), 1);
  EXPECT_EQ(readFile(path("out")), (Bytes{5, 3}));
}

// Modes other than FILE_READ and FILE_WRITE, FILE_UPDATE among them, open
// nothing, create nothing and leave the record as it was.
TEST_F(BitFileTest, OtherModesAreRefusedAndChangeNothing) {
  writeFile(path("existing"), Bytes{5, 3});
  for (const int mode : {FILE_UPDATE, 3, -1}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    for (const char* name : {"existing", "missing"}) {
      BitFile file;
      std::memset(&file, 0xA5, sizeof file);
      BitFile before;
      std::memcpy(&before, &file, sizeof file);
      EXPECT_EQ(bitFileOpen(&file, path(name).c_str(), mode), 0);
      EXPECT_EQ(std::memcmp(&before, &file, sizeof file), 0) << name;
    }
    EXPECT_FALSE(exists(path("missing")));
    EXPECT_EQ(readFile(path("existing")), (Bytes{5, 3}));
  }
}

// The state after the open, and after the first refill (which comes when the
// read position reaches byte 1022 of the 1024 loaded), by file size.
TEST_F(BitFileTest, RefillCarriesTheLastTwoBytesAndReadsBehindThem) {
  struct Case {
    std::size_t size;
    std::uint8_t stateAfterOpen;
    std::int32_t bufLenAfterOpen;
    std::uint8_t stateAfterRefill;
    std::int32_t bufLenAfterRefill;
  };
  const Case cases[] = {
      {1023, BITFILE_LAST, 1023, 0, 0},  // no refill at all
      {1024, BITFILE_MORE, 1024, BITFILE_LAST, 2},  // the refill reads nothing
      {1025, BITFILE_MORE, 1024, BITFILE_LAST, 3},  // the refill reads 1 byte
      {2045, BITFILE_MORE, 1024, BITFILE_LAST, 1023},  // 1021 of 1022
      {2046, BITFILE_MORE, 1024, BITFILE_MORE, 1024},  // a full refill
      {3000, BITFILE_MORE, 1024, BITFILE_MORE, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("file of " + std::to_string(c.size) + " bytes");
    Bytes bytes = randomBytes(c.size, static_cast<unsigned>(c.size));
    bytes.back() = 5;  // the trailer
    writeFile(path("packed"), bytes);

    BitFile file{};
    ASSERT_EQ(bitFileOpen(&file, path("packed").c_str(), FILE_READ), 1);
    EXPECT_EQ(file.state, c.stateAfterOpen);
    EXPECT_EQ(file.bufLen, c.bufLenAfterOpen);
    EXPECT_EQ(file.bytePos, 0);
    EXPECT_EQ(file.bitPos, 0);

    Bits bits;
    if (c.stateAfterOpen == BITFILE_MORE) {
      for (int k = 0; k < 1022 * 8; ++k) {
        bits.push_back(bitFileReadBit(&file));
        if (k < 1022 * 8 - 1) {
          ASSERT_EQ(file.state, BITFILE_MORE) << "early refill at read " << k;
        }
      }
      EXPECT_EQ(file.state, c.stateAfterRefill);
      EXPECT_EQ(file.bufLen, c.bufLenAfterRefill);
      EXPECT_EQ(file.bytePos, 0);
      EXPECT_EQ(file.bitPos, 0);
      EXPECT_EQ(file.buffer[0], bytes[1022]);
      EXPECT_EQ(file.buffer[1], bytes[1023]);
      const std::size_t held = std::min<std::size_t>(static_cast<std::size_t>(file.bufLen), c.size - 1022);
      EXPECT_TRUE(std::equal(file.buffer, file.buffer + held, bytes.begin() + 1022));
      EXPECT_EQ(bitFileAtEnd(&file), 0);
    }
    while (bitFileAtEnd(&file) == 0) bits.push_back(bitFileReadBit(&file));
    EXPECT_EQ(bitFileClose(&file), 1);

    const std::size_t dataBytes = c.size - 1;
    const Bytes data(bytes.begin(), bytes.end() - 1);
    EXPECT_EQ(bits.size(), (dataBytes - 1) * 8 + 5);
    EXPECT_EQ(bits, streamBitsOf(data, (dataBytes - 1) * 8 + 5));
  }
}

// Every written sequence reads back identically, also across the borders of
// the first load (1024 bytes) and of the refills (1022 bytes each), written
// bit by bit or in codes of random lengths.
TEST_F(BitFileTest, RandomSequencesRoundTrip) {
  const std::size_t lengths[] = {
      1, 2, 7, 8, 9, 15, 16, 17, 63, 64, 65,
      1021 * 8, 1022 * 8 - 1, 1022 * 8, 1022 * 8 + 1,
      1023 * 8 - 1, 1023 * 8, 1023 * 8 + 1, 1024 * 8, 1024 * 8 + 3,
      2043 * 8 + 7, 2044 * 8 - 1, 2044 * 8, 2044 * 8 + 1, 2045 * 8, 2046 * 8 + 1,
      3066 * 8, 3066 * 8 + 1, 10000 * 8 + 5,
  };
  for (const bool inCodes : {false, true}) {
    for (const std::size_t length : lengths) {
      SCOPED_TRACE(std::to_string(length) + (inCodes ? " bits in codes" : " bits one by one"));
      const Bits bits = randomBits(length, static_cast<unsigned>(length * 2 + inCodes));
      if (inCodes) {
        std::mt19937 random(static_cast<unsigned>(length));
        BitFile file{};
        ASSERT_EQ(bitFileOpen(&file, path("packed").c_str(), FILE_WRITE), 1);
        std::size_t k = 0;
        while (k < length) {
          std::string code;
          const std::size_t size = random() % 40;
          for (; code.size() < size && k < length; ++k) code += bits[k] != 0 ? (random() % 2 ? '1' : 'y') : '0';
          ASSERT_EQ(bitFileWriteCode(&file, code.c_str()), 1);
        }
        ASSERT_EQ(bitFileClose(&file), 1);
      } else {
        ASSERT_EQ(writeBits(path("packed"), bits), 1);
      }
      EXPECT_EQ(readFile(path("packed")), packedForm(bits));
      EXPECT_EQ(readBits(path("packed")), bits);
    }
  }
}

// The number of bits that the end test lets through, worked out from the
// algorithm: after a read, the end comes when the position is at the last data
// byte with bitPos >= trailer, or at the trailer byte itself.
//  - trailer 1..8: bitPos reaches t with the read of bit t-1 (for 8, the byte
//    is finished and the position moves onto the trailer byte): t bits;
//  - trailer > 8: bitPos never reaches it, so the end waits for the position to
//    move onto the trailer byte: all 8 bits;
//  - trailer 0: the end comes as soon as the position arrives at the last data
//    byte, which, with 2+ data bytes, is right after the last bit of the byte
//    before it: 0 bits.  With a single data byte (the file [data, 0]) the
//    position starts there, but no test is made before the first read, so that
//    read's bit 0 is returned first: 1 bit.
std::size_t bitsOfTheLastDataByte(std::size_t dataBytes, unsigned trailer) {
  if (trailer >= 1 && trailer <= 8) return trailer;
  if (trailer > 8) return 8;
  return dataBytes == 1 ? 1 : 0;
}

TEST_F(BitFileTest, EveryTrailerValueReadsAsTheAlgorithmSays) {
  const std::size_t dataLengths[] = {1, 2, 3, 1022, 1023, 1024, 2044, 2045};
  for (const std::size_t dataBytes : dataLengths) {
    const Bytes data = randomBytes(dataBytes, static_cast<unsigned>(dataBytes + 11));
    for (unsigned trailer = 0; trailer <= 255; ++trailer) {
      SCOPED_TRACE(std::to_string(dataBytes) + " data bytes, trailer " + std::to_string(trailer));
      Bytes bytes = data;
      bytes.push_back(static_cast<unsigned char>(trailer));
      writeFile(path("packed"), bytes);
      const std::size_t count = (dataBytes - 1) * 8 + bitsOfTheLastDataByte(dataBytes, trailer);
      const Bits bits = readBits(path("packed"));
      ASSERT_EQ(bits.size(), count);
      ASSERT_EQ(bits, streamBitsOf(data, count));
      // Every other reader of the format (the fast engine, the public face) takes its end from here.
      ASSERT_EQ(packedValidBits(bytes.size(), static_cast<std::uint8_t>(trailer), true), count);
      ASSERT_EQ(packedTrailerSound(static_cast<std::uint8_t>(trailer)), trailer >= 1 && trailer <= 8);
    }
  }
}

// The two trailer-0 cases spelled out.
TEST_F(BitFileTest, TrailerZeroEndsAtTheLastDataByte) {
  writeFile(path("single"), Bytes{0xFF, 0});
  EXPECT_EQ(readBits(path("single")), Bits{1});

  writeFile(path("double"), Bytes{0x01, 0xFF, 0});
  EXPECT_EQ(readBits(path("double")), (Bits{1, 0, 0, 0, 0, 0, 0, 0}));
}

// A closed record opens again, in either direction, with every field reset.
TEST_F(BitFileTest, AClosedRecordOpensAgain) {
  BitFile file{};
  ASSERT_EQ(bitFileOpen(&file, path("first").c_str(), FILE_WRITE), 1);
  EXPECT_EQ(bitFileWriteCode(&file, "101"), 1);
  EXPECT_EQ(bitFileClose(&file), 1);

  ASSERT_EQ(bitFileOpen(&file, path("first").c_str(), FILE_READ), 1);
  EXPECT_EQ(file.writing, 0);
  for (const int bit : {1, 0, 1}) EXPECT_EQ(bitFileReadBit(&file), bit);
  EXPECT_EQ(bitFileAtEnd(&file), 1);
  EXPECT_EQ(bitFileClose(&file), 1);

  ASSERT_EQ(bitFileOpen(&file, path("second").c_str(), FILE_WRITE), 1);
  EXPECT_EQ(file.writing, 1);
  EXPECT_EQ(file.state, BITFILE_MORE);
  EXPECT_EQ(file.bitPos, 0);
  EXPECT_EQ(file.buffer[0], 0);
  EXPECT_EQ(bitFileWriteCode(&file, "11000001"), 1);
  EXPECT_EQ(bitFileClose(&file), 1);
  EXPECT_EQ(readFile(path("second")), (Bytes{0x83, 8}));

  ASSERT_EQ(bitFileOpen(&file, path("second").c_str(), FILE_READ), 1);
  EXPECT_EQ(bitFileAtEnd(&file), 0);
  EXPECT_EQ(file.bytePos, 0);
  EXPECT_EQ(file.bitPos, 0);
  EXPECT_EQ(bitFileClose(&file), 1);
}

// /dev/full: buffered, every byte is taken and the close's flush fails.
TEST(BitFileFailures, CloseOnAFullDeviceFails) {
  const Bits cases[] = {{1, 0, 1}, Bits(8, 1), Bits(9, 0), {}};
  for (const Bits& bits : cases) {
    SCOPED_TRACE(std::to_string(bits.size()) + " bits");
    BitFile file{};
    if (bitFileOpen(&file, "/dev/full", FILE_WRITE) != 1) GTEST_SKIP() << "no /dev/full";
    for (const int bit : bits) EXPECT_EQ(bitFileWriteBit(&file, bit), 1);
    EXPECT_EQ(bitFileClose(&file), 0);
  }
}

// /dev/full unbuffered: each byte write fails at once.
class UnbufferedFullDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    if (bitFileOpen(&file_, "/dev/full", FILE_WRITE) != 1) GTEST_SKIP() << "no /dev/full";
    ASSERT_EQ(std::setvbuf(file_.stream, nullptr, _IONBF, 0), 0);
  }
  BitFile file_{};
};

// The eighth bit's write fails: -1, bitPos back at 0, the byte keeps its bits.
TEST_F(UnbufferedFullDevice, AFailedByteWriteKeepsTheBits) {
  const int bits[] = {1, 0, 1, 1, 0, 0, 1};
  for (const int bit : bits) EXPECT_EQ(bitFileWriteBit(&file_, bit), 1);
  EXPECT_EQ(bitFileWriteBit(&file_, 1), -1);
  EXPECT_EQ(file_.bitPos, 0);
  EXPECT_EQ(file_.buffer[0], 0xCD);  // 1 + 4 + 8 + 64 + 128
  EXPECT_EQ(bitFileClose(&file_), 0);  // the trailer 8 cannot be written
}

// A code stops at its first bit that is not taken.
TEST_F(UnbufferedFullDevice, WriteCodeStopsAtTheFirstFailedBit) {
  EXPECT_EQ(bitFileWriteCode(&file_, "0000000101"), 0);
  EXPECT_EQ(file_.bitPos, 0) << "bits after the failed one were written";
  EXPECT_EQ(file_.buffer[0], 0x80);
  EXPECT_EQ(bitFileClose(&file_), 0);
}

// The partial last byte cannot be written.
TEST_F(UnbufferedFullDevice, CloseFailsOnThePartialByte) {
  EXPECT_EQ(bitFileWriteCode(&file_, "101"), 1);
  EXPECT_EQ(bitFileClose(&file_), 0);
}

}  // namespace
