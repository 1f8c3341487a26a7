// huff::Error from real failures: the code a program acts on, the errno of a
// system failure, the byte without a code, and words that speak of buffers
// for the calls on memory and are the program's own for the calls on files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>
#include <sstream>

#include "api/api_fixture.h"
#include "api/failing_allocation.h"
#include "support/english_text.h"

namespace {

// The tests lean on helpers this fixture inherits: path, write and listing work on the test's own
// files, so a case can name its inputs freely and then check exactly which files remain.
class ErrorsTest : public CliTest {};

using huff::ErrorCode;

// The codes keep their values, which callers store and the C interface
// shares, and their names.
TEST_F(ErrorsTest, CodesHaveFixedValuesAndNames) {
  // The numbers are written out instead of being taken from the enum, so an enumerator inserted or
  // moved among the others fails here. Nothing walks the enum itself: a new code is checked only
  // once it has a row.
  const struct {
    ErrorCode code;
    int value;
    const char* name;
  } codes[] = {
      {ErrorCode::ShortInput, 1, "ShortInput"}, {ErrorCode::NoCode, 2, "NoCode"},
      {ErrorCode::BadTree, 3, "BadTree"},       {ErrorCode::BadInput, 4, "BadInput"},
      {ErrorCode::OutputFull, 5, "OutputFull"}, {ErrorCode::BadArgument, 6, "BadArgument"},
      {ErrorCode::System, 7, "System"},         {ErrorCode::OutOfMemory, 8, "OutOfMemory"},
  };
  for (const auto& c : codes) {
    EXPECT_EQ(static_cast<int>(c.code), c.value) << c.name;
    EXPECT_STREQ(huff::errorCodeName(c.code), c.name);
  }
}

// The library running says the version it was built as, the headers' own.
TEST_F(ErrorsTest, TheVersionIsTheHeadersAndTheBuilds) {
  EXPECT_STREQ(huff::version(), HUFF_VERSION_STRING);
  EXPECT_STREQ(huff::version(), HUFF_VERSION);
}

// Each code from the failure that a caller meets, with its details.
TEST_F(ErrorsTest, EveryFailureHasItsCodeAndDetails) {
  // Only 'a', 'b' and 'c' have codes in this tree, so in the text "abd" the first two bytes can be
  // coded and 'd', byte 100, is the one the error must name.
  write("three.tree", threeLeafTreeFile());
  write("text", "abd");
  write("short.huf", std::string(1, '\x05'));
  // The first 100 bytes reach past the header and stop among the node entries; the image case
  // below keeps 4 bytes and stops inside the header, which gives other words.
  write("bad.tree", threeLeafTreeFile().substr(0, 100));
  // A directory in a file's place must be reported as EISDIR, apart from the ENOENT of a name that
  // does not exist.
  ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
  const huff::Tree three = huff::Tree::load(path("three.tree"));
  const huff::Tree builtin;
  // Two bytes of room are too few for "the text" in encodeTo. In decodeTo the input is already too
  // short, so ShortInput is expected and not OutputFull.
  Bytes small(2);
  // A lambda called on the spot fills the array so that it can be const: byte 9 counts 2^63, every
  // other byte 0.
  const std::array<std::uint64_t, 256> tooLarge = [] {
    std::array<std::uint64_t, 256> counts{};
    counts[9] = std::uint64_t{1} << 63;
    return counts;
  }();
  // The calls capture the locals above by reference and run only in the loop below, so those
  // locals must outlive it. In the rows, systemError is nonzero only beside System, and byte is -1
  // except beside NoCode. The byte is expected as an unsigned value: "\xC8" must come back as 200,
  // not as the -56 that a signed char would give.
  const struct {
    const char* name;
    std::function<void()> call;
    ErrorCode code;
    int systemError;
    int byte;
    std::string what;  // empty: not compared
  } cases[] = {
      {"decode of one byte", [&] { huff::decode(Bytes{5}, builtin); }, ErrorCode::ShortInput, 0, -1,
       "the packed data is shorter than 2 bytes"},
      {"decodeTo of nothing", [&] { huff::decodeTo(Bytes{}, builtin, small); }, ErrorCode::ShortInput, 0, -1,
       "the packed data is shorter than 2 bytes"},
      {"a stream of one byte",
       [&] {
         // The case passes whichever of the constructor, update or finish throws; it does not pin
         // down the step.
         huff::Decoder decoder(builtin);
         decoder.update(Bytes{0});
         decoder.finish();
       },
       ErrorCode::ShortInput, 0, -1, "the packed data is shorter than 2 bytes"},
      {"decodeFile of one byte", [&] { huff::decodeFile(path("short.huf"), path("out"), builtin); },
       ErrorCode::ShortInput, 0, -1, "bit open fail: the packed file is shorter than 2 bytes"},
      {"encode", [&] { huff::encode(std::string_view("abd"), three); }, ErrorCode::NoCode, 0, 'd',
       "no code for byte 100: the tree has no leaf for it"},
      {"an Encoder", [&] { huff::Encoder(three).update(std::string_view("ab\xC8")); }, ErrorCode::NoCode, 0, 200,
       "no code for byte 200: the tree has no leaf for it"},
      {"encodeFile", [&] { huff::encodeFile(path("text"), path("out"), three); }, ErrorCode::NoCode, 0, 'd',
       "no code for byte 100: the tree has no leaf for it"},
      {"a cut tree file", [&] { huff::Tree::load(path("bad.tree")); }, ErrorCode::BadTree, 0, -1,
       "Read tree FAILED: the file ends inside its node entries"},
      {"a cut tree image",
       [&] {
         // The cut string needs a name because the span only points into it: a temporary would be
         // gone before fromImage read the bytes.
         const std::string cut = threeLeafTreeFile().substr(0, 4);
         huff::Tree::fromImage(std::span(reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size()));
       },
       ErrorCode::BadTree, 0, -1, "bad tree image: the image ends inside its header"},
      {"one code length", [&] { huff::Tree::fromCodeLengths(std::array<std::uint8_t, 256>{1}); }, ErrorCode::BadTree,
       0, -1, ""},
      {"encodeTo", [&] { huff::encodeTo(std::string_view("the text"), builtin, small); }, ErrorCode::OutputFull, 0,
       -1, "output full: the buffer has no room for the result"},
      {"a limit of 7", [&] { huff::Tree::fromText(std::string_view("ab"), {.maxCodeLength = 7}); },
       ErrorCode::BadArgument, 0, -1, "maxCodeLength is 7: below 8, the shortest limit that codes all 256 bytes"},
      {"a count of 2^63", [&] { huff::Tree::fromCounts(tooLarge); }, ErrorCode::BadArgument, 0, -1, ""},
      {"a NUL in a name", [&] { huff::Tree::load(std::string("a\0b", 3)); }, ErrorCode::BadArgument, 0, -1,
       "bad file name: it holds a NUL byte"},
      {"one file twice", [&] { huff::encodeFile(path("text"), path("text"), builtin); }, ErrorCode::BadArgument,
       0, -1, ""},
      {"a missing tree file", [&] { huff::Tree::load(path("missing.tree")); }, ErrorCode::System, ENOENT, -1,
       "Read tree FAILED: No such file or directory"},
      {"a folder as a tree file", [&] { huff::Tree::load(path("folder")); }, ErrorCode::System, EISDIR, -1,
       "Read tree FAILED: Is a directory"},
      {"a save into no folder", [&] { builtin.save(path("none/x.tree")); }, ErrorCode::System, ENOENT, -1,
       "can't open file: No such file or directory"},
      {"a missing packed file", [&] { huff::decodeFile(path("missing.huf"), path("out"), builtin); },
       ErrorCode::System, ENOENT, -1, "bit open fail: No such file or directory"},
      {"a closed descriptor", [&] { huff::encodeStream(-1, 1, builtin); }, ErrorCode::System, EBADF, -1,
       "input read fail: Bad file descriptor"},
  };
  for (const auto& c : cases) {
    const Caught error = caught(c.call);
    EXPECT_EQ(error.code, c.code) << c.name << ": " << error.what;
    EXPECT_EQ(error.systemError, c.systemError) << c.name;
    EXPECT_EQ(error.byte, c.byte) << c.name;
    if (!c.what.empty()) {
      EXPECT_EQ(error.what, c.what) << c.name;
    }
  }
  // Only the five entries made at the start may remain. Several calls above name "out" as their
  // output, so a partial result or a forgotten temporary would show up here.
  EXPECT_EQ(listing(), (std::vector<std::string>{"bad.tree", "folder", "short.huf", "text", "three.tree"}));
}

// A stream buffer that takes nothing, as a full disk or a closed socket would.
class RefusingBuffer : public std::streambuf {
 protected:
  // No put area is ever set, so each single character written comes here, and eof tells the stream
  // that it was not taken.
  int_type overflow(int_type) override { return traits_type::eof(); }
  // Block writes come here; taking 0 characters of a nonempty block makes the ostream set badbit.
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST_F(ErrorsTest, StreamsThatFailAreSystemErrors) {
  const huff::Tree builtin;
  RefusingBuffer refusing;
  // A stream reports a failed write in two ways: by default it only sets badbit, and with
  // exceptions on it throws its own exception. Both must reach the caller as the same huff::Error.
  for (const bool throwing : {false, true}) {
    std::istringstream text("some text");
    // Both streams are made anew each round, since badbit would stay set and the text would
    // already be read. The buffer keeps no state and is shared.
    std::ostream out(&refusing);
    if (throwing) out.exceptions(std::ios::badbit);
    const Caught error = caught([&] { huff::encodeStream(text, out, builtin); });
    EXPECT_EQ(error.code, ErrorCode::System) << throwing;
    EXPECT_EQ(error.systemError, 0);
    EXPECT_EQ(error.what, "output write fail: the stream failed");
  }
  // A stream set to throw on failbit throws at its end, as every stream comes
  // to its end: that is no failure.
  std::istringstream endThrows("some text");
  // A read that meets the end before it is filled sets failbit together with eofbit, so with this
  // mask the last read throws.
  endThrows.exceptions(std::ios::failbit | std::ios::badbit);
  std::ostringstream packed;
  // The returned size must equal that of the same text encoded in memory, which shows that the
  // throw at the end cut nothing off.
  EXPECT_EQ(huff::encodeStream(endThrows, packed, builtin), huff::encode(std::string_view("some text"), builtin).size());
}

// Out of memory anywhere is OutOfMemory, and a run on files that meets it
// leaves no file behind.
TEST_F(ErrorsTest, OutOfMemoryIsAnErrorToo) {
  // 4 MiB of text, four times the largest threshold in the table (1 << 20), so a buffer sized to
  // the text is refused while small allocations still succeed.
  const Bytes text = testtext::englishLikeText(4 << 20, 3);
  write("text", textOf(text));
  const huff::Tree builtin;
  const huff::Tree fitted = huff::Tree::fromText(text);
  // Codes of 1 to 255 bits, whatever the built-in tree: the longest take memory.
  const huff::Tree chain = huff::Tree::fromText(std::string_view());
  // All packed inputs are made here, before any allocation is set to fail, so that a case fails in
  // the call it names and not in its preparation.
  const Bytes packed = huff::encode(text, builtin);
  write("text.huf", textOf(packed));
  const Bytes hzPacked = huff::hz::compress(text);
  write("text.hz", textOf(hzPacked));
  // One length short of the 256 that a tree takes, so the call is a refusal even with memory to
  // spare.
  const Bytes tooFewLengths(255, 8);
  // The room is on the stack, so the calls that write into it need no allocation for their output.
  std::array<std::uint8_t, 64> room{};
  // The length 9 is given (4 + 1 + 4) because a string made from the literal alone would end at
  // the NUL.
  const std::string nulName("text\0.txt", 9);
  const struct {
    const char* name;
    // The smallest request in bytes that fails; smaller ones succeed. At 1, every request but one
    // of zero bytes fails.
    std::size_t failFrom;
    std::function<void()> call;
  } cases[] = {
      {"encode", 1 << 20, [&] { huff::encode(text, builtin); }},
      {"decode", 1 << 20, [&] { huff::decode(packed, builtin); }},
      {"decodeString", 1 << 20, [&] { huff::decodeString(packed, builtin); }},
      {"an Encoder", 1 << 20, [&] { huff::Encoder(builtin).update(text); }},
      {"a Decoder", 1 << 20, [&] { huff::Decoder(builtin).update(packed); }},
      {"a tree", 1024, [&] { huff::Tree::fromText(text); }},
      {"a limited tree", 1024, [&] { huff::Tree::fromText(text, {}); }},
      {"a tree image", 1024, [&] { huff::Tree::fromImage(fitted.image()); }},
      {"a code", 128, [&] { chain.code(255); }},
      {"a code with no memory left at all", 1, [&] { chain.code(255); }},
      // Even the words of a refusal take memory.
      {"refused code lengths", 48, [&] { huff::Tree::fromCodeLengths(tooFewLengths); }},
      {"a refused limit", 48, [&] { huff::Tree::fromText(text, {.maxCodeLength = 3}); }},
      {"decodeTo of a short input", 48, [&] { huff::decodeTo(std::string_view("x"), builtin, room); }},
      {"encodeTo into too little room", 48, [&] { huff::encodeTo(text, builtin, std::span(room).first(8)); }},
      {"a Decoder given a short input", 48, [&] { huff::Decoder(builtin).finish(); }},
      {"a file name with a NUL byte", 48, [&] { huff::encodeFile(nulName, path("out.huf"), builtin); }},
      {"encodeFile", 64 << 10, [&] { huff::encodeFile(path("text"), path("out.huf"), builtin); }},
      {"decodeFile", 64 << 10, [&] { huff::decodeFile(path("text.huf"), path("out"), builtin); }},
      {"hz::compress", 1 << 20, [&] { huff::hz::compress(text); }},
      {"hz::compress, one tree", 1 << 20, [&] { huff::hz::compress(text, {.trees = huff::hz::Trees::OneTree}); }},
      {"hz::decompress", 1 << 20, [&] { huff::hz::decompress(hzPacked); }},
      {"hz::compressFile", 1 << 20, [&] { huff::hz::compressFile(path("text"), path("out.hz")); }},
      {"hz::decompressFile", 1 << 20, [&] { huff::hz::decompressFile(path("text.hz"), path("out")); }},
  };
  for (const auto& c : cases) {
    // The inner lambda limits the failing to the call itself: the guard is destroyed on return,
    // before the expectations below allocate for their own messages.
    const Caught error = [&] {
      const FailingAllocations failing(c.failFrom);
      return caught(c.call);
    }();
    // This holds for the refusals too: a short input to decodeTo is ShortInput when memory allows,
    // but must be OutOfMemory when its words cannot be allocated.
    EXPECT_EQ(error.code, ErrorCode::OutOfMemory) << c.name << ": " << error.what;
    EXPECT_EQ(error.systemError, 0) << c.name;
  }
  // Just the three inputs are left: neither the outputs "out", "out.huf" and "out.hz" nor a
  // temporary of theirs.
  EXPECT_EQ(listing(), (std::vector<std::string>{"text", "text.huf", "text.hz"}));
}

}  // namespace
