// huff::hz: .hz data in buffers and files, held to the huffz program's own
// files byte for byte, and refusing damaged data with BadInput.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "api/api_fixture.h"
#include "support/english_text.h"
#include "support/filled_pipe.h"
#include "support/value_arrays.h"
#include "support/same_bytes.h"
#include "support/shipped_tree.h"
#include "support/value_arrays.h"

namespace {

using huff::ErrorCode;
using huff::hz::Trees;

constexpr std::size_t FRAME_BYTES = std::size_t{1} << 20;  // the longest frame huffz writes

// English, then bytes of every value, then English again: frames with trees
// of their own, and the built-in tree's.
Bytes mixedText(std::size_t size) {
  Bytes text = testtext::englishLikeText(size / 2, 3);
  const std::string noise = randomBytes(size / 4, 4);
  text.insert(text.end(), noise.begin(), noise.end());
  const Bytes more = testtext::englishLikeText(size - text.size(), 5);
  text.insert(text.end(), more.begin(), more.end());
  return text;
}

struct Choice {
  const char* name;
  Trees trees;
  std::vector<std::string> huffzOptions;  // beside -c; "TREE" stands for the given tree's file
  int flags;                              // of a version-1 header, or -1 for frames (version 3)
};

class HzTest : public CliTest {
 protected:
  const huff::Tree given_ = huff::Tree::fromText(std::string_view("a given tree for the texts of the tests, 0123456789"),
                                                 huff::TreeOptions{});

  huff::hz::CompressOptions optionsOf(const Choice& choice, unsigned threads = 1) const {
    return {.trees = choice.trees, .tree = choice.trees == Trees::Given ? std::optional(given_) : std::nullopt, .threads = threads};
  }

  // What huffz writes for text with these options.
  std::string huffzBytes(const Bytes& text, const Choice& choice) {
    write("in", textOf(text));
    given_.save(path("given.tree"));
    std::vector<std::string> args{"-c"};
    for (const std::string& option : choice.huffzOptions) args.push_back(option == "TREE" ? "--tree=given.tree" : option);
    args.push_back("in");
    const RunResult run = huffz(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }
  // What huffz writes of text that comes from a pipe: a member a window.
  std::string huffzPipedBytes(const Bytes& text, const Choice& choice) {
    write("in", textOf(text));
    given_.save(path("given.tree"));
    std::string command = "cat in | " + programCommand("huffz") + " -c";
    for (const std::string& option : choice.huffzOptions)
      command += " " + (option == "TREE" ? "--tree=given.tree" : option);
    const RunResult run = shell(command);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }
};

const Choice CHOICES[] = {
    {"frames", Trees::Frames, {}, -1},
    {"one tree", Trees::OneTree, {"--one-tree"}, 3},
    {"built-in", Trees::Builtin, {"--builtin"}, 0},
    {"given", Trees::Given, {"TREE"}, 4},
};

// A call that fails, and how: its code, errno, words, and whether the
// output is the file at fault.
struct FailingCall {
  const char* name;
  std::function<void()> call;
  ErrorCode code;
  int systemError;
  std::string what;
  bool output = false;  // Error::outputFailed()
};

// Each call fails as its case says; after, unless empty, checks what it left.
void expectFailures(std::span<const FailingCall> cases, const std::function<void(const char*)>& after = {}) {
  for (const FailingCall& c : cases) {
    const Caught error = caught(c.call);
    EXPECT_EQ(error.code, c.code) << c.name << ": " << error.what;
    EXPECT_EQ(error.systemError, c.systemError) << c.name;
    EXPECT_EQ(error.what, c.what) << c.name;
    EXPECT_EQ(error.outputFailed, c.output) << c.name;
    if (after) after(c.name);
  }
}

// Every choice of trees, on texts from nothing to past a frame's end: huffz's
// bytes, and back to the text; decompress reads huffz's file as well.
TEST_F(HzTest, WritesAndReadsHuffzsBytes) {
  const std::vector<Bytes> texts = {
      {},
      {'x'},
      bytesFrom("a given tree"),
      testtext::englishLikeText(FRAME_BYTES - 1, 7),
      testtext::englishLikeText(FRAME_BYTES, 7),
      mixedText(FRAME_BYTES + 1),
      mixedText(3 * FRAME_BYTES + 12345),
  };
  for (const Bytes& text : texts) {
    for (const Choice& choice : CHOICES) {
      SCOPED_TRACE(std::string(choice.name) + ", " + std::to_string(text.size()) + " bytes");
      const Bytes packed = huff::hz::compress(text, optionsOf(choice));
      const std::string theirs = huffzBytes(text, choice);
      EXPECT_SAME_BYTES(packed, theirs);
      EXPECT_SAME_BYTES(huff::hz::decompress(packed, {.tree = given_}), text);
      EXPECT_SAME_BYTES(huff::hz::decompressString(theirs, {.tree = given_}), textOf(text));
      // The same bytes into a room of the bound, or of their own size; one byte less is full.
      Bytes room(huff::hz::compressedSizeBound(text.size(), optionsOf(choice)));
      ASSERT_GE(room.size(), packed.size());
      ASSERT_EQ(huff::hz::compressTo(text, room, optionsOf(choice)), packed.size());
      EXPECT_SAME_BYTES(std::span(room).first(packed.size()), packed);
      EXPECT_EQ(huff::hz::compressTo(text, std::span(room).first(packed.size()), optionsOf(choice)), packed.size());
      EXPECT_EQ(caught([&] { huff::hz::compressTo(text, std::span(room).first(packed.size() - 1), optionsOf(choice)); })
                    .code,
                ErrorCode::OutputFull);
    }
  }
}

// The bound holds the data of the texts that each tree codes at its worst: the
// byte of its longest code, over and over, where no fitted tree can pay.
TEST_F(HzTest, TheBoundHoldsTheLargestData) {
  const auto longestCoded = [](const huff::Tree& tree) {
    int longest = 0;
    for (int byte = 0; byte < 256; ++byte) {
      if (tree.code(static_cast<std::uint8_t>(byte)).size() > tree.code(static_cast<std::uint8_t>(longest)).size()) {
        longest = byte;
      }
    }
    return static_cast<std::uint8_t>(longest);
  };
  for (const Choice& choice : CHOICES) {
    const huff::Tree tree = choice.trees == Trees::Given ? given_ : huff::Tree::builtin();
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{100}, FRAME_BYTES + 7}) {
      SCOPED_TRACE(std::string(choice.name) + ", " + std::to_string(size) + " bytes");
      const Bytes text(size, longestCoded(tree));
      const std::size_t bound = huff::hz::compressedSizeBound(size, optionsOf(choice));
      EXPECT_LE(huff::hz::compress(text, optionsOf(choice)).size(), bound);
      EXPECT_LE(bound, huff::encodedSizeBound(size, tree) + 22);
    }
  }
  EXPECT_EQ(huff::hz::compressedSizeBound(SIZE_MAX), SIZE_MAX);
}

// The choice is the one asked for where it makes the smaller file.
TEST_F(HzTest, HeadersSayTheTreesChosen) {
  const Bytes text = mixedText(FRAME_BYTES + 1);
  for (const Choice& choice : CHOICES) {
    const Bytes packed = huff::hz::compress(text, optionsOf(choice));
    ASSERT_GT(packed.size(), 18u) << choice.name;
    EXPECT_EQ(packed[4], choice.flags < 0 ? 4 : 1) << choice.name;
    if (choice.flags >= 0) {
      EXPECT_EQ(packed[5], choice.flags) << choice.name;
    }
  }
  // A text too small to pay for a tree takes the built-in one whatever is asked, but for a given tree.
  const std::string tiny = testsupport::builtinTinyText();
  EXPECT_EQ(huff::hz::compress(tiny, {.trees = Trees::OneTree})[5], 0);
  EXPECT_EQ(huff::hz::compress(tiny)[4], 1);
}

// The bytes are those of one thread, whatever the count, 0 (every CPU) too.
TEST_F(HzTest, ThreadsGiveTheSameBytes) {
  const Bytes text = mixedText(5 * FRAME_BYTES + 777);
  const Bytes one = huff::hz::compress(text);
  for (const unsigned threads : {2u, 3u, 15u, 0u}) {
    EXPECT_SAME_BYTES(huff::hz::compress(text, {.threads = threads}), one) << threads << " threads";
    EXPECT_SAME_BYTES(huff::hz::decompress(one, {.threads = threads}), text) << threads << " threads";
  }
}

// Damaged data, cut or with a bit flipped anywhere that matters, is BadInput
// in the words of data, and never gives a text.
TEST_F(HzTest, RefusesDamagedData) {
  const Bytes text = mixedText(FRAME_BYTES + 1);
  // The frames' own faults, without a seek table after them (whose damage
  // the Reader's tests take, since expanding passes over it).
  const Bytes framed = huff::hz::compress(text, {.index = huff::hz::Index::Never});
  const Bytes single = huff::hz::compress(text, {.trees = Trees::OneTree});
  ASSERT_EQ(framed[4], 4);
  ASSERT_EQ(single[4], 1);
  const auto cut = [](const Bytes& packed, std::size_t size) { return Bytes(packed.begin(), packed.begin() + size); };
  const auto flip = [](Bytes packed, std::size_t at, std::uint8_t bits) {
    packed[at] ^= bits;
    return packed;
  };
  Bytes trailing = framed;
  trailing.push_back(0);
  const struct {
    const char* name;
    Bytes packed;
    const char* what;  // empty: any words
  } cases[] = {
      {"nothing", {}, "not in .hz format"},
      {"the magic alone", cut(framed, 4), "damaged: the data is cut short"},
      {"a cut fixed header", cut(framed, 10), "damaged: the data is cut short"},
      {"the fixed header alone", cut(framed, 14), "damaged: the data is cut short"},
      {"a cut frame header", cut(framed, 16), "damaged: the data is cut short"},
      {"a cut frame", cut(framed, framed.size() / 2), "damaged: the data is cut short"},
      {"without its CRC-32", cut(framed, framed.size() - 4), "damaged: the data is cut short"},
      {"one byte short", cut(framed, framed.size() - 1), "damaged: the data is cut short"},
      {"a cut tree image", cut(single, 100), "damaged: the data is cut short"},
      {"a cut stream", cut(single, single.size() / 2), ""},
      {"one stream byte short", cut(single, single.size() - 1), ""},
      {"the magic", flip(framed, 1, 0x20), "not in .hz format"},
      {"the version", flip(framed, 4, 0x02), "unknown .hz version 6 (versions 1 to 4 are read)"},
      {"the flags", flip(framed, 5, 0x04), "damaged: unknown flags 4 in the header"},
      {"the length", flip(framed, 6, 0x01), ""},
      {"the CRC-32", flip(framed, framed.size() - 3, 0x80),
       "damaged: the CRC-32 of what it expands to is not the one it was packed with"},
      {"a frame's kind", flip(framed, 14, 0x40), ""},
      {"a frame's stream", flip(framed, framed.size() / 2, 0x10), ""},
      {"the last stream's last byte", flip(framed, framed.size() - 5, 0x01), ""},
      {"a link of the tree image", flip(single, 18 + 6 + 1, 0x40), ""},
      {"a tree image that makes no tree", flip(single, 18 + 5, 0x40), ""},
      {"a stream", flip(single, single.size() / 3, 0x01), ""},
      {"a byte after the end", trailing, "damaged: 1 byte follows the end of the data"},
  };
  for (const auto& c : cases) {
    const Caught error = caught([&] { huff::hz::decompress(c.packed); });
    EXPECT_EQ(error.code, ErrorCode::BadInput) << c.name << ": " << error.what;
    EXPECT_EQ(error.systemError, 0) << c.name;
    if (c.what[0] != '\0') {
      EXPECT_EQ(error.what, c.what) << c.name;
    }
  }
}

// Into a caller's buffer: room for the announced length is enough, less is
// refused before anything is written.
TEST_F(HzTest, DecompressesIntoABuffer) {
  for (const Bytes& text : {Bytes{}, mixedText(FRAME_BYTES + 1)}) {
    const Bytes packed = huff::hz::compress(text);
    ASSERT_EQ(huff::hz::decompressedSize(packed), text.size());
    Bytes out(text.size() + 1, 0xAA);
    EXPECT_EQ(huff::hz::decompressTo(packed, std::span(out).first(text.size())), text.size());
    EXPECT_SAME_BYTES(std::span(out).first(text.size()), text);
    EXPECT_EQ(out.back(), 0xAA);
    EXPECT_EQ(huff::hz::decompressTo(packed, out), text.size());
    if (!text.empty()) {
      std::fill(out.begin(), out.end(), 0xAA);
      const Caught error = caught([&] { huff::hz::decompressTo(packed, std::span(out).first(text.size() - 1)); });
      EXPECT_EQ(error.code, ErrorCode::OutputFull);
      EXPECT_EQ(std::count(out.begin(), out.end(), 0xAA), static_cast<std::ptrdiff_t>(out.size()));
    }
  }
  EXPECT_EQ(caught([] { huff::hz::decompressedSize(std::string_view("not .hz data")); }).what, "not in .hz format");
  EXPECT_EQ(caught([] { huff::hz::decompressedSize(std::string_view("\x89HZ\n\x02")); }).what,
            "damaged: the data is cut short");
}

// Files put end to end expand to all their texts, but the header read for the
// room announces the first one's: a room that holds only that is full, as any
// room too small is, with nothing written past it.
TEST_F(HzTest, ARoomForTheFirstOfSeveralMembersIsFull) {
  const Bytes first = bytesFrom("the first member");
  const Bytes second = testtext::englishLikeText(5000, 9);
  Bytes packed = huff::hz::compress(first, {.trees = Trees::Builtin});
  const Bytes more = huff::hz::compress(second);
  packed.insert(packed.end(), more.begin(), more.end());
  Bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  ASSERT_EQ(huff::hz::decompressedSize(packed), first.size());
  EXPECT_SAME_BYTES(huff::hz::decompress(packed), both);

  Bytes out(both.size(), 0xAA);
  for (const std::size_t room : {first.size(), both.size() - 1}) {
    const Caught error = caught([&] { huff::hz::decompressTo(packed, std::span(out).first(room)); });
    EXPECT_EQ(error.code, ErrorCode::OutputFull) << room << ": " << error.what;
    EXPECT_FALSE(error.outputFailed) << room;
    EXPECT_EQ(out.back(), 0xAA) << room;
  }
  EXPECT_EQ(huff::hz::decompressTo(packed, out), both.size());
  EXPECT_SAME_BYTES(out, both);
}

TEST_F(HzTest, AGivenTreeWithoutACodeIsNoCode) {
  const huff::Tree three = huff::Tree::fromImage(bytesFrom(threeLeafTreeFile()));
  EXPECT_SAME_BYTES(huff::hz::decompress(huff::hz::compress(std::string_view("abcab"), {.trees = Trees::Given, .tree = three}),
                                        {.tree = three}),
                    std::string("abcab"));
  const Caught error = caught([&] { huff::hz::compress(std::string_view("abcx"), {.trees = Trees::Given, .tree = three}); });
  EXPECT_EQ(error.code, ErrorCode::NoCode);
  EXPECT_EQ(error.byte, 'x');
  EXPECT_EQ(error.what, "byte 120 has no code in the tree");
}

// A tree loaded from a file is named by the failures it meets: the byte it
// has no code for, and data that needs another tree.
TEST_F(HzTest, ATreeFromAFileIsNamedInFailures) {
  write("three.tree", threeLeafTreeFile());
  const huff::Tree three = huff::Tree::load(path("three.tree"));
  const Caught noCode = caught([&] { huff::hz::compress(std::string_view("abcx"), {.trees = Trees::Given, .tree = three}); });
  EXPECT_EQ(noCode.code, ErrorCode::NoCode);
  EXPECT_EQ(noCode.what, "byte 120 has no code in the tree file " + path("three.tree"));
  const Bytes packed = huff::hz::compress(mixedText(5000), {.trees = Trees::Given, .tree = given_});
  char needed[16];
  char other[16];
  std::snprintf(needed, sizeof needed, "%08x", huff::hz::treeId(given_));
  std::snprintf(other, sizeof other, "%08x", huff::hz::treeId(three));
  const Caught wrong = caught([&] { huff::hz::decompress(packed, {.tree = three}); });
  EXPECT_EQ(wrong.code, ErrorCode::BadInput);
  EXPECT_EQ(wrong.what, std::string("needs the tree ") + needed + ", not " + path("three.tree") + " (the tree " + other + ")");
}

// Data packed with a given tree names it and does not carry it: it expands
// with that tree alone, and is refused whole without it or with another.
TEST_F(HzTest, DataThatNamesItsTreeNeedsThatTree) {
  const Bytes text = mixedText(FRAME_BYTES + 1);
  const Bytes packed = huff::hz::compress(text, {.trees = Trees::Given, .tree = given_});
  EXPECT_SAME_BYTES(huff::hz::decompress(packed, {.tree = given_}), text);
  char id[16];
  std::snprintf(id, sizeof id, "%02x%02x%02x%02x", packed[21], packed[20], packed[19], packed[18]);
  for (const std::optional<huff::Tree>& tree : {std::optional<huff::Tree>(), std::optional(huff::Tree::builtin())}) {
    const Caught error = caught([&] { huff::hz::decompress(packed, {.tree = tree}); });
    EXPECT_EQ(error.code, ErrorCode::BadInput);
    EXPECT_EQ(error.what, std::string("needs the tree ") + id);
    EXPECT_EQ(error.neededTree, huff::hz::treeId(given_));
  }
}

// The files are huffz's, and the input may be a pipe.
TEST_F(HzTest, FilesAreHuffzs) {
  const Bytes text = mixedText(FRAME_BYTES + 1);
  for (const Choice& choice : CHOICES) {
    const std::string theirs = huffzBytes(text, choice);
    huff::hz::compressFile(path("in"), path("in.hz"), optionsOf(choice));
    EXPECT_SAME_BYTES(read("in.hz"), theirs) << choice.name;
    write("theirs.hz", theirs);
    huff::hz::decompressFile(path("theirs.hz"), path("back"), {.tree = given_});
    EXPECT_SAME_BYTES(read("back"), textOf(text)) << choice.name;
  }

  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = open(path("fifo").c_str(), O_WRONLY);
    for (std::size_t done = 0; fd >= 0 && done < text.size();) {
      const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    if (fd >= 0) close(fd);
  });
  huff::hz::compressFile(path("fifo"), path("fifo.hz"));
  writer.join();
  EXPECT_SAME_BYTES(read("fifo.hz"), huffzPipedBytes(text, CHOICES[0]));
}

// Each failure: its code and huffz's words after the name, no output, and an
// earlier file of the output's name left as it was.
TEST_F(HzTest, FilesFailWithoutAnOutput) {
  write("text", "the text");
  write("kept", "earlier");
  write("abcx", "abcxabc");
  // The header's CRC-32 (bytes 14 to 17) changed: the stream expands as it
  // was, whatever tree it took, and what it expands to does not check.
  Bytes damaged = huff::hz::compress(std::string_view("the text, packed"));
  damaged[14] ^= 0x01;
  write("damaged.hz", textOf(damaged));
  write("short.hz", "\x89HZ\n\x01");
  write("v9.hz", "\x89HZ\n\x09");
  ASSERT_EQ(link(path("text").c_str(), path("text-link").c_str()), 0);
  const huff::Tree three = huff::Tree::fromImage(bytesFrom(threeLeafTreeFile()));
  const FailingCall cases[] = {
      {"a missing input", [&] { huff::hz::compressFile(path("missing"), path("kept")); }, ErrorCode::System, ENOENT,
       path("missing") + ": No such file or directory"},
      {"a folder", [&] { huff::hz::compressFile(dir_, path("kept")); }, ErrorCode::System, EISDIR,
       dir_ + ": Is a directory"},
      {"the input as the output", [&] { huff::hz::compressFile(path("text"), path("text-link")); },
       ErrorCode::BadArgument, 0, path("text-link") + ": is the input itself; not overwritten"},
      {"no code", [&] { huff::hz::compressFile(path("abcx"), path("kept"), {.trees = Trees::Given, .tree = three}); },
       ErrorCode::NoCode, 0, path("abcx") + ": byte 120 has no code in the tree"},
      {"a damaged input", [&] { huff::hz::decompressFile(path("damaged.hz"), path("kept")); }, ErrorCode::BadInput, 0,
       path("damaged.hz") + ": damaged: the CRC-32 of what it expands to is not the one it was packed with"},
      {"a cut input", [&] { huff::hz::decompressFile(path("short.hz"), path("kept")); }, ErrorCode::BadInput, 0,
       path("short.hz") + ": damaged: the file is cut short"},
      {"an unknown version", [&] { huff::hz::decompressFile(path("v9.hz"), path("kept")); }, ErrorCode::BadInput, 0,
       path("v9.hz") + ": unknown .hz version 9 (versions 1 to 4 are read)"},
      {"no folder for the output", [&] { huff::hz::decompressFile(path("damaged.hz"), path("none/out")); },
       ErrorCode::System, ENOENT, path("none/out") + ": No such file or directory", true},
      {"a full device", [&] { huff::hz::compressFile(path("text"), "/dev/full"); }, ErrorCode::System, ENOSPC,
       "/dev/full: write failed: No space left on device", true},
      {"a name with a NUL", [&] { huff::hz::compressFile(path("text") + std::string(1, '\0'), path("kept")); },
       ErrorCode::BadArgument, 0, "bad file name: it holds a NUL byte"},
  };
  expectFailures(cases, [&](const char* name) { EXPECT_EQ(read("kept"), "earlier") << name; });
  EXPECT_EQ(listing(), (std::vector<std::string>{"abcx", "damaged.hz", "kept", "short.hz", "text", "text-link", "v9.hz"}));
}

// A descriptor of name, open as flags ask; closed with the test.
class Descriptor {
 public:
  Descriptor(const std::string& name, int flags) : fd_(open(name.c_str(), flags | O_CLOEXEC, 0600)) {
    EXPECT_GE(fd_, 0) << name << ": " << std::strerror(errno);
  }
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

using testsupport::FilledPipe;

// What huffz packs and expands through: from a regular file, one read in part
// (the text begins where the descriptor stands) and a pipe, at the levels
// and with the trees of huffz's options, the bytes of huffz itself; and back,
// every member, from where the packed data stands.
TEST_F(HzTest, DescriptorsAreHuffzs) {
  const Bytes text = mixedText(3 * FRAME_BYTES + 12345);
  const Choice choices[] = {
      CHOICES[0],
      {"level 1", Trees::Frames, {"-1"}, -1},
      {"level 9", Trees::Frames, {"-9"}, -1},
      CHOICES[1],
      CHOICES[3],
  };
  for (const Choice& choice : choices) {
    SCOPED_TRACE(choice.name);
    const std::string theirs = huffzBytes(text, choice);
    huff::hz::CompressOptions options = optionsOf(choice, 3);
    if (!choice.huffzOptions.empty() && choice.huffzOptions[0][0] == '-' && choice.huffzOptions[0].size() == 2) {
      options.level = choice.huffzOptions[0][1] - '0';
    }
    huff::hz::Compressor compressor(options);

    write("prefixed", "skipped: " + textOf(text));
    const Descriptor prefixed(path("prefixed"), O_RDONLY);
    ASSERT_EQ(lseek(prefixed.fd(), 9, SEEK_SET), 9);
    const Descriptor fromFile(path("from-file.hz"), O_WRONLY | O_CREAT | O_TRUNC);
    const huff::hz::Sizes sizes = compressor.compress(prefixed.fd(), fromFile.fd());
    EXPECT_EQ(sizes.text, text.size());
    EXPECT_EQ(sizes.packed, theirs.size());
    EXPECT_SAME_BYTES(read("from-file.hz"), theirs);

    // A pipe is read once, as it is packed, a member a window.
    const std::string piped = huffzPipedBytes(text, choice);
    const FilledPipe pipe(text);
    const Descriptor fromPipe(path("from-pipe.hz"), O_WRONLY | O_CREAT | O_TRUNC);
    EXPECT_EQ(compressor.scan(pipe.fd()), 0u);
    EXPECT_EQ(compressor.writeTo(fromPipe.fd()), piped.size());
    EXPECT_SAME_BYTES(read("from-pipe.hz"), piped);
    const FilledPipe again(text);
    const Descriptor fromPipeToo(path("from-pipe-too.hz"), O_WRONLY | O_CREAT | O_TRUNC);
    const huff::hz::Sizes pipeSizes = compressor.compress(again.fd(), fromPipeToo.fd());
    EXPECT_EQ(pipeSizes.text, text.size());
    EXPECT_EQ(pipeSizes.packed, piped.size());

    // Two members, after a few bytes that are not read.
    write("members.hz", "skip" + theirs + theirs);
    const Descriptor members(path("members.hz"), O_RDONLY);
    ASSERT_EQ(lseek(members.fd(), 4, SEEK_SET), 4);
    const Descriptor back(path("back"), O_WRONLY | O_CREAT | O_TRUNC);
    const huff::hz::Decompressor decompressor({.threads = 2, .tree = given_, .reserveRoom = true});
    EXPECT_EQ(decompressor.decompress(members.fd(), back.fd()), 2 * text.size());
    EXPECT_SAME_BYTES(read("back"), textOf(text) + textOf(text));
    const Descriptor packedPipe(path("from-pipe.hz"), O_RDONLY);
    EXPECT_EQ(decompressor.check(packedPipe.fd()), text.size());
  }
}

// The descriptors this process holds open.
std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// A pipe is packed as it is read: no temporary file is made ($TMPDIR may
// name no folder), and a stream that fails lets go of its copy of the
// caller's descriptor, which would keep a pipe open after the caller closed it.
TEST_F(HzTest, APipeNeedsNoTemporaryAndAFailureLetsGoOfIt) {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string kept = tmpdir != nullptr ? tmpdir : "";
  ASSERT_EQ(setenv("TMPDIR", path("missing").c_str(), 1), 0);
  const Bytes text = mixedText(FRAME_BYTES + 5);
  const FilledPipe pipe(text);
  const Descriptor out(path("out.hz"), O_WRONLY | O_CREAT | O_TRUNC);
  huff::hz::Compressor compressor;
  EXPECT_EQ(compressor.compress(pipe.fd(), out.fd()).text, text.size());
  if (tmpdir != nullptr) {
    setenv("TMPDIR", kept.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_SAME_BYTES(huff::hz::decompress(bytesFrom(read("out.hz"))), text);

  // A folder: not read at offsets, so packed as a stream, whose reading
  // fails; nothing of it is kept.
  const Descriptor folder(dir_, O_RDONLY | O_DIRECTORY);
  const std::size_t open = openDescriptors();
  EXPECT_EQ(compressor.scan(folder.fd()), 0u);
  const Caught failed = caught([&] { compressor.writeTo(out.fd()); });
  EXPECT_EQ(failed.systemError, EISDIR) << failed.what;
  EXPECT_EQ(openDescriptors(), open);
}

// Progress comes on the caller's thread, never backwards, up to the input's
// length: the text when packing, the packed data when expanding.
TEST_F(HzTest, DescriptorsReportProgress) {
  const Bytes text = mixedText(6 * FRAME_BYTES);
  write("in", textOf(text));
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::uint64_t> told;
  bool onCaller = true;
  const auto record = [&](std::uint64_t done) {
    onCaller = onCaller && std::this_thread::get_id() == caller;
    told.push_back(done);
  };
  huff::hz::Compressor compressor({.threads = 4, .progress = record});
  const Descriptor in(path("in"), O_RDONLY);
  const Descriptor out(path("in.hz"), O_WRONLY | O_CREAT | O_TRUNC);
  compressor.compress(in.fd(), out.fd());
  const std::size_t packedSize = read("in.hz").size();
  const std::vector<std::uint64_t> packing = std::exchange(told, {});

  const Descriptor packed(path("in.hz"), O_RDONLY);
  huff::hz::Decompressor({.threads = 4, .progress = record}).check(packed.fd());
  for (const auto& [name, reports, total] :
       {std::tuple{"packing", packing, std::uint64_t{text.size()}}, std::tuple{"expanding", told, std::uint64_t{packedSize}}}) {
    ASSERT_FALSE(reports.empty()) << name;
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end())) << name;
    EXPECT_LE(reports.back(), total) << name;
  }
  EXPECT_TRUE(onCaller);
}

// Each failure on descriptors: its code, huffz's words without a name, and
// whether the output is the file to name.
TEST_F(HzTest, DescriptorsFail) {
  write("text", "the text");
  write("abcx", "abcxabc");
  write("short.hz", "\x89HZ\n\x01");
  write("v9.hz", "\x89HZ\n\x09");
  const huff::Tree three = huff::Tree::fromImage(bytesFrom(threeLeafTreeFile()));
  write("named.hz", textOf(huff::hz::compress(std::string_view("abcab"), {.trees = Trees::Given, .tree = three})));
  const auto packing = [&](const std::string& input, const std::string& output, huff::hz::CompressOptions options = {}) {
    return [input, output, options] {
      const Descriptor in(input, O_RDONLY);
      const Descriptor out(output, O_WRONLY | O_CREAT | O_TRUNC);
      huff::hz::Compressor(options).compress(in.fd(), out.fd());
    };
  };
  const auto expanding = [&](const std::string& input, huff::hz::DecompressOptions options = {}) {
    return [this, input, options] {
      const Descriptor in(input, O_RDONLY);
      const Descriptor out(path("out"), O_WRONLY | O_CREAT | O_TRUNC);
      huff::hz::Decompressor(options).decompress(in.fd(), out.fd());
    };
  };
  const FailingCall cases[] = {
      {"a full device", packing(path("text"), "/dev/full"), ErrorCode::System, ENOSPC,
       "write failed: No space left on device", true},
      {"a folder to read", packing(dir_, path("out")), ErrorCode::System, EISDIR, "read failed: Is a directory"},
      {"no descriptor", [] { huff::hz::Compressor().scan(-1); }, ErrorCode::System, EBADF, "Bad file descriptor"},
      {"no code", packing(path("abcx"), path("out"), {.trees = Trees::Given, .tree = three}), ErrorCode::NoCode, 0,
       "byte 120 has no code in the tree"},
      {"a level below 1", [] { huff::hz::Compressor({.level = 0}); }, ErrorCode::BadArgument, 0,
       "level 0 is not one of 1 to 9"},
      {"a level above 9", [] { huff::hz::Compressor({.level = 10}); }, ErrorCode::BadArgument, 0,
       "level 10 is not one of 1 to 9"},
      {"no scan", [] { huff::hz::Compressor().writeTo(STDERR_FILENO); }, ErrorCode::BadArgument, 0,
       "no text was scanned to be packed"},
      {"a Compressor moved from",
       [] {
         huff::hz::Compressor first;
         const huff::hz::Compressor second = std::move(first);
         first.scan(STDIN_FILENO);  // NOLINT(bugprone-use-after-move): what is tested
       },
       ErrorCode::BadArgument, 0, "the Compressor was moved from"},
      {"a Decompressor moved from",
       [] {
         huff::hz::Decompressor first;
         const huff::hz::Decompressor second = std::move(first);
         first.check(STDIN_FILENO);  // NOLINT(bugprone-use-after-move): what is tested
       },
       ErrorCode::BadArgument, 0, "the Decompressor was moved from"},
      {"Trees::Given without a tree", [] { huff::hz::Compressor({.trees = Trees::Given}); }, ErrorCode::BadArgument,
       0, "Trees::Given needs a tree: CompressOptions::tree is empty"},
      {"a tree that would not be used", [&] { huff::hz::Compressor({.trees = Trees::OneTree, .tree = three}); },
       ErrorCode::BadArgument, 0, "CompressOptions::tree is given, but only Trees::Given packs with it"},
      {"a cut input", expanding(path("short.hz")), ErrorCode::BadInput, 0, "damaged: the file is cut short"},
      {"an unknown version", expanding(path("v9.hz")), ErrorCode::BadInput, 0,
       "unknown .hz version 9 (versions 1 to 4 are read)"},
      {"a tree not given", expanding(path("named.hz")), ErrorCode::BadInput, 0, "needs the tree " + [&] {
         char id[9];
         std::snprintf(id, sizeof id, "%08x", huff::hz::treeId(three));
         return std::string(id);
       }()},
      {"an expansion to a full device",
       [&] {
         write("text.hz", textOf(huff::hz::compress(std::string_view("the text"))));
         const Descriptor in(path("text.hz"), O_RDONLY);
         const Descriptor out("/dev/full", O_WRONLY);
         huff::hz::Decompressor().decompress(in.fd(), out.fd());
       },
       ErrorCode::System, ENOSPC, "write failed: No space left on device", true},
  };
  expectFailures(cases);
  const Caught needing = caught(expanding(path("named.hz")));
  EXPECT_EQ(needing.neededTree, huff::hz::treeId(three));
  EXPECT_EQ(caught(expanding(path("named.hz"), {.tree = given_})).neededTree, huff::hz::treeId(three));
}

// A text that changes between the two readings is refused, not packed with
// the first reading's length and CRC-32.  Frames read the text once, after
// the scan took its length: a text changed in place before then is packed
// as it is, and one that grew is refused.
TEST_F(HzTest, DescriptorsRefuseATextChangedBetweenTheReadings) {
  const Bytes text = mixedText(FRAME_BYTES + 1);
  for (const Choice& choice : CHOICES) {
    write("in", textOf(text));
    huff::hz::Compressor compressor(optionsOf(choice));
    const Descriptor in(path("in"), O_RDONLY);
    ASSERT_EQ(compressor.scan(in.fd()), text.size());
    Bytes changed = text;
    changed[1000] ^= 0x20;
    if (choice.trees == Trees::Frames) changed.push_back('!');
    write("in", textOf(changed));
    const Descriptor out(path("in.hz"), O_WRONLY | O_CREAT | O_TRUNC);
    const Caught error = caught([&] { compressor.writeTo(out.fd()); });
    EXPECT_EQ(error.code, ErrorCode::BadInput) << choice.name;
    EXPECT_EQ(error.what, "the file changed while it was being packed") << choice.name;
  }
  write("in", textOf(text));
  huff::hz::Compressor compressor;
  const Descriptor in(path("in"), O_RDONLY);
  ASSERT_EQ(compressor.scan(in.fd()), text.size());
  Bytes changed = text;
  changed[1000] ^= 0x20;
  write("in", textOf(changed));
  {
    const Descriptor out(path("in.hz"), O_WRONLY | O_CREAT | O_TRUNC);
    compressor.writeTo(out.fd());
  }
  EXPECT_SAME_BYTES(huff::hz::decompress(bytesFrom(read("in.hz"))), changed);
  // Values are read a block at a time, their CRC-32 taken of the bytes
  // their planes are made from: a text changed in place is packed as it is.
  const Bytes weights = testvalues::bf16Weights(FRAME_BYTES);
  write("in", textOf(weights));
  huff::hz::Compressor typed({.transform = huff::hz::Transform::parse("bf16")});
  const Descriptor weightsIn(path("in"), O_RDONLY);
  ASSERT_EQ(typed.scan(weightsIn.fd()), weights.size());
  Bytes changedWeights = weights;
  changedWeights[3 * FRAME_BYTES / 2] ^= 0x01;
  write("in", textOf(changedWeights));
  {
    const Descriptor out(path("in.hz"), O_WRONLY | O_CREAT | O_TRUNC);
    typed.writeTo(out.fd());
  }
  EXPECT_SAME_BYTES(huff::hz::decompress(bytesFrom(read("in.hz"))), changedWeights);
}

// The members of a file, as huffz -l lists them: what each header says, and
// where each ends, from a buffer and from a descriptor alike.
TEST_F(HzTest, MembersAreWhatTheirHeadersSay) {
  using huff::hz::MemberTrees;
  const Bytes framedText = mixedText(2 * FRAME_BYTES + 1);
  const std::vector<std::pair<Bytes, huff::hz::CompressOptions>> parts = {
      {framedText, {.index = huff::hz::Index::Never}},
      {bytesFrom(std::string(50000, 'x') + std::string(30000, 'y')), {.trees = Trees::OneTree}},
      {bytesFrom(testsupport::builtinTinyText()), {}},
      {testtext::englishLikeText(5000, 9), {.trees = Trees::Given, .tree = given_}},
      {testtext::englishLikeText(3000, 10), {.trees = Trees::Given, .tree = given_}},
  };
  // The last two name their tree: given, it expands them to find where the
  // first ends; not given, the first is taken to run to the end.
  const MemberTrees expectedTrees[] = {MemberTrees::Frames, MemberTrees::Fitted, MemberTrees::Builtin,
                                       MemberTrees::Named, MemberTrees::Named};
  Bytes file;
  std::vector<std::size_t> sizes;
  for (const auto& [text, options] : parts) {
    const Bytes packed = huff::hz::compress(text, options);
    sizes.push_back(packed.size());
    file.insert(file.end(), packed.begin(), packed.end());
  }
  write("members.hz", textOf(file));
  const Descriptor in(path("members.hz"), O_RDONLY);
  std::vector<huff::hz::Member> listed;
  huff::hz::Decompressor({.tree = given_}).list(in.fd(), [&](const huff::hz::Member& member) {
    listed.push_back(member);
  });
  const std::vector<huff::hz::Member> found = huff::hz::members(file, {.tree = given_});
  ASSERT_EQ(found.size(), parts.size());
  ASSERT_EQ(listed.size(), parts.size());
  for (std::size_t k = 0; k < parts.size(); ++k) {
    SCOPED_TRACE("member " + std::to_string(k + 1));
    const huff::hz::Member& member = found[k];
    EXPECT_EQ(member.number, k + 1);
    EXPECT_EQ(member.trees, expectedTrees[k]);
    EXPECT_EQ(member.length, parts[k].first.size());
    EXPECT_EQ(member.packedBytes, sizes[k]);
    EXPECT_EQ(member.treeId, k >= 3 ? huff::hz::treeId(given_) : 0u);
    if (k == 0) {
      EXPECT_GE(member.frames, 3u);
    } else {
      EXPECT_EQ(member.frames, 1u);
    }
    const huff::hz::Member& viaDescriptor = listed[k];
    EXPECT_EQ(viaDescriptor.number, member.number);
    EXPECT_EQ(viaDescriptor.trees, member.trees);
    EXPECT_EQ(viaDescriptor.length, member.length);
    EXPECT_EQ(viaDescriptor.crc, member.crc);
    EXPECT_EQ(viaDescriptor.packedBytes, member.packedBytes);
    EXPECT_EQ(viaDescriptor.frames, member.frames);
  }
  const std::vector<huff::hz::Member> withoutTree = huff::hz::members(file);
  ASSERT_EQ(withoutTree.size(), 4u);
  EXPECT_EQ(withoutTree[3].trees, MemberTrees::Named);
  EXPECT_EQ(withoutTree[3].packedBytes, sizes[3] + sizes[4]);
  // The CRC-32 is the header's: a member whose text changes has another.
  Bytes other = framedText;
  other[0] ^= 0x01;
  EXPECT_NE(huff::hz::members(huff::hz::compress(other))[0].crc, found[0].crc);

  const Caught cut = caught([&] { huff::hz::members(Bytes(file.begin(), file.begin() + 10)); });
  EXPECT_EQ(cut.code, ErrorCode::BadInput);
  EXPECT_EQ(cut.what, "damaged: the data is cut short");
}

// The stretches a read is checked on: each edge that matters (the first
// bytes, a frame's and a unit's end at 1 MiB, a stream's part at a third of
// it, the last bytes, past the end) and random ones from a fixed seed.
std::vector<std::pair<std::uint64_t, std::size_t>> stretchesOf(std::uint64_t size) {
  std::vector<std::pair<std::uint64_t, std::size_t>> stretches = {
      {0, 1},
      {0, 4096},
      {FRAME_BYTES - 10, 20},
      {FRAME_BYTES / 3 - 3, 7},
      {2 * FRAME_BYTES / 3, 1},
      {size > 5 ? size - 5 : 0, 100},
      {size, 10},
      {size + 100, 10},
      {0, static_cast<std::size_t>(size)},
  };
  std::uint64_t state = 12345;
  for (int k = 0; k < 40 && size > 0; ++k) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    stretches.emplace_back((state >> 20) % size, static_cast<std::size_t>((state >> 8) % 70000));
  }
  return stretches;
}

// What a Reader gives of each stretch is the text's, whatever the file: with
// a seek table, without one, of one stream, of several files put end to end,
// of a pipe's windows, of values (made back from their planes), empty; in
// memory or from a descriptor; checked or not.
TEST_F(HzTest, AReaderGivesAnyStretchOfTheText) {
  const Bytes text = mixedText(5 * FRAME_BYTES + 777);
  const Bytes tiny = bytesFrom("tiny");
  const Bytes tabled = huff::hz::compress(text, {.index = huff::hz::Index::Always});
  const Bytes plain = huff::hz::compress(text, {.index = huff::hz::Index::Never});
  Bytes joined = tabled;
  joined.insert(joined.end(), plain.begin(), plain.end());
  const Bytes single = huff::hz::compress(tiny, {.trees = Trees::OneTree});
  joined.insert(joined.end(), single.begin(), single.end());
  Bytes twice = text;
  twice.insert(twice.end(), text.begin(), text.end());
  twice.insert(twice.end(), tiny.begin(), tiny.end());
  const Bytes weights = testvalues::bf16Weights(3 * FRAME_BYTES / 2 + 77);
  const huff::hz::CompressOptions typed{.transform = huff::hz::Transform::parse("bf16"), .index = huff::hz::Index::Always};
  const Bytes values = huff::hz::compress(weights, typed);
  ASSERT_EQ(values[5], 8) << "a member of values";
  const struct {
    const char* name;
    Bytes packed;
    Bytes text;
    bool indexed;
  } cases[] = {
      {"a seek table", tabled, text, true},
      {"no seek table", plain, text, false},
      {"one stream", huff::hz::compress(text, {.trees = Trees::OneTree}), text, false},
      {"files put end to end", joined, twice, false},
      {"a pipe's windows", bytesFrom(huffzPipedBytes(text, CHOICES[0])), text, true},
      {"values", values, weights, true},
      {"values without a table", huff::hz::compress(weights, {.transform = typed.transform}), weights, false},
      {"an empty text with a table", huff::hz::compress(Bytes{}, {.index = huff::hz::Index::Always}), Bytes{}, true},
      {"an empty text", huff::hz::compress(Bytes{}), Bytes{}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write("packed.hz", textOf(c.packed));
    const Descriptor file(path("packed.hz"), O_RDONLY);
    for (const bool checkUnits : {false, true}) {
      const huff::hz::Reader fromMemory(c.packed, {.checkUnits = checkUnits});
      const huff::hz::Reader fromFile(file.fd(), {.checkUnits = checkUnits});
      for (const huff::hz::Reader* reader : {&fromMemory, &fromFile}) {
        ASSERT_EQ(reader->size(), c.text.size());
        EXPECT_EQ(reader->indexed(), c.indexed);
        for (const auto& [offset, length] : stretchesOf(c.text.size())) {
          Bytes out(length, 0xEE);
          const std::size_t got = reader->read(offset, out);
          const std::size_t expected =
              offset < c.text.size() ? std::min<std::size_t>(length, c.text.size() - offset) : 0;
          ASSERT_EQ(got, expected) << offset << "+" << length;
          EXPECT_TRUE(
              std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got),
                         c.text.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(offset, c.text.size()))))
              << offset << "+" << length << (checkUnits ? ", checked" : "");
        }
      }
    }
  }
}

// Reads from many threads at once give what one gives (ThreadSanitizer
// holds them to sharing nothing but what is locked).
TEST_F(HzTest, AReaderReadsFromManyThreadsAtOnce) {
  const Bytes text = mixedText(4 * FRAME_BYTES + 99);
  write("packed.hz", textOf(huff::hz::compress(text, {.index = huff::hz::Index::Always})));
  const Descriptor file(path("packed.hz"), O_RDONLY);
  const huff::hz::Reader reader(file.fd());
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::uint64_t state = static_cast<std::uint64_t>(t) + 1;
      Bytes out(9000);
      for (int k = 0; k < 60; ++k) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const std::uint64_t offset = (state >> 16) % text.size();
        const std::size_t got = reader.read(offset, out);
        if (!std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got),
                        text.begin() + static_cast<std::ptrdiff_t>(offset))) {
          ++wrong[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

// What a Reader refuses, and a seek table that does not fit the file, which
// it takes no word of: the frames are walked instead.
TEST_F(HzTest, AReaderRefusesWhatItCannotRead) {
  const Bytes text = mixedText(3 * FRAME_BYTES);
  const Bytes tabled = huff::hz::compress(text, {.index = huff::hz::Index::Always});
  Bytes out(4096);

  Bytes footer = tabled;
  footer.back() ^= 0x01;
  const huff::hz::Reader walked(footer);
  EXPECT_FALSE(walked.indexed());
  ASSERT_EQ(walked.read(FRAME_BYTES + 5, out), out.size());
  EXPECT_TRUE(std::equal(out.begin(), out.end(), text.begin() + FRAME_BYTES + 5));

  // An entry that says other than the frames: its unit ends elsewhere.
  Bytes entry = tabled;
  const std::size_t entries = entry.size() - 9 - 12 * 3;  // of a file of 3 units
  ASSERT_EQ(huff::hz::Reader(entry).indexed(), true);
  entry[entries + 4] ^= 0x01;       // the first unit's text bytes
  entry[entries + 12 + 4] ^= 0x01;  // and the second's, so that they still add up
  const Caught unsound = caught([&] { huff::hz::Reader(entry).read(10, out); });
  EXPECT_EQ(unsound.code, ErrorCode::BadInput) << unsound.what;

  // A stream's bit flipped: a read of the whole unit, checked, refuses it.
  Bytes flipped = tabled;
  flipped[200000] ^= 0x10;
  const Caught damaged = caught([&] { huff::hz::Reader(flipped, {.checkUnits = true}).read(0, out); });
  EXPECT_EQ(damaged.code, ErrorCode::BadInput) << damaged.what;

  // One stream whose trailer says more bits than its last byte has.
  Bytes trailer = huff::hz::compress(text, {.trees = Trees::OneTree});
  trailer.back() = 0x40;
  const Caught unsoundTrailer = caught([&] { huff::hz::Reader(trailer).read(0, out); });
  EXPECT_EQ(unsoundTrailer.code, ErrorCode::BadInput) << unsoundTrailer.what;

  EXPECT_EQ(caught([] { huff::hz::Reader(bytesFrom("not packed")); }).what, "not in .hz format");
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  const Descriptor readEnd(ends[0]);
  const Descriptor writeEnd(ends[1]);
  const Caught piped = caught([&] { huff::hz::Reader reader(readEnd.fd()); });
  EXPECT_EQ(piped.code, ErrorCode::System);
  EXPECT_EQ(piped.systemError, ESPIPE);

  const Bytes named =
      huff::hz::compress(bytesFrom("a given tree for these texts"), {.trees = Trees::Given, .tree = given_});
  const Caught needed = caught([&] { huff::hz::Reader(named).read(0, out); });
  EXPECT_EQ(needed.neededTree, huff::hz::treeId(given_));
  EXPECT_EQ(huff::hz::Reader(named, {.tree = given_}).read(2, std::span(out).first(5)), 5u);
  EXPECT_EQ(textOf(Bytes(out.begin(), out.begin() + 5)), "given");
}

}  // namespace
