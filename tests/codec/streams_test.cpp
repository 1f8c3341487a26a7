// The fast engine on open streams: the data lands after whatever the caller
// wrote first, byte for byte as the engine writes a file of its own, and
// expansion reads a stream from where it stands, the empty stream included.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codec/engine.h"
#include "codec/fastengine.h"
#include "codec/mytree.h"
#include "support/english_text.h"
#include "support/same_bytes.h"

using namespace huff;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct TempFile {
  std::FILE* file = std::tmpfile();
  ~TempFile() {
    if (file != nullptr) std::fclose(file);
  }
  void write(const Bytes& bytes) const {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  }
  Bytes all() const {
    std::fflush(file);
    std::rewind(file);
    Bytes bytes;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) bytes.push_back(static_cast<std::uint8_t>(c));
    return bytes;
  }
};

const Bytes HEADER = {'H', 'D', 'R', 0, 7};

TEST(EngineStreamsTest, CompressedDataFollowsTheCallersHeaderAndExpandsBack) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{3} << 20}) {
    SCOPED_TRACE(size);
    const Bytes text = testtext::englishLikeText(size, 7);
    TempFile in;
    in.write(text);
    std::rewind(in.file);

    TempFile packed;
    packed.write(HEADER);
    ASSERT_EQ(fastCompressStreams(&mytree_data, in.file, packed.file, 0, nullptr).code, Failed::None);
    const Bytes withHeader = packed.all();
    ASSERT_GE(withHeader.size(), HEADER.size() + 1);
    EXPECT_TRUE(Bytes(withHeader.begin(), withHeader.begin() + 5) == HEADER);

    std::fseek(packed.file, static_cast<long>(HEADER.size()), SEEK_SET);
    TempFile back;
    const Failure expanded = fastExpandStreams(&mytree_data, packed.file, back.file, 0, nullptr);
    ASSERT_EQ(expanded.code, Failed::None);
    EXPECT_SAME_BYTES(back.all(), text);
    if (size == 0) {
      EXPECT_EQ(withHeader.size(), HEADER.size() + 1);
    }
  }
}

}  // namespace
