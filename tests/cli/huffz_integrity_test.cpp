// huffz against inputs that change under it and files that lie: the header
// must describe the bytes actually packed, a damaged or hostile .hz file must
// be refused with what is wrong with it, and nothing it announces may make
// huffz take memory that its bytes do not back.  Races are forced with the
// test points of huffz_hooked, which hold a run where the test says.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "cli/cli_fixture.h"
#include "support/english_text.h"

namespace {

using Names = std::vector<std::string>;

class HuffzIntegrityTest : public CliTest {
 protected:
  static std::string randomBytes(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
      seed = seed * 1103515245u + 12345u;
      byte = static_cast<char>(seed >> 23);
    }
    return bytes;
  }

  // Two bytes of name swapped in place: the same length and the same byte
  // counts, so only the checksum can tell.
  void swapTwoBytes(const std::string& name, std::size_t at) {
    std::string bytes = read(name);
    ASSERT_LT(at + 1, bytes.size());
    ASSERT_NE(bytes[at], bytes[at + 1]);
    std::swap(bytes[at], bytes[at + 1]);
    const int fd = open(path(name).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data() + at, 2, static_cast<off_t>(at)), 2);
    close(fd);
  }
};

// The file is changed in place between the counting and the coding, as a
// program still writing it would: the run refuses, leaves no output and keeps
// the input even under --rm, whichever kind of file it was making.  Frames
// read the text once, as they code it, after its length is taken: a text
// changed in place before that reading is packed as it is then, and one
// whose length changed is refused.
TEST_F(HuffzIntegrityTest, AnInputChangedBetweenThePassesIsRefusedAndKept) {
  const std::string text = english(400000, 1);
  std::size_t at = 1000;
  while (text[at] == text[at + 1]) ++at;
  const std::string changedMessage = "huffz: text: the file changed while it was being packed\n";
  const auto shorten = [&] { ASSERT_EQ(truncate(path("text").c_str(), static_cast<off_t>(text.size() - 1)), 0); };
  for (const Names& kind : {Names{}, Names{"--one-tree"}, Names{"--builtin"}}) {
    const std::string what = kind.empty() ? "frames" : kind[0];
    SCOPED_TRACE(what);
    write("text", text);
    Names args = kind;
    args.insert(args.end(), {"--rm", "text"});
    ASSERT_TRUE(startHeld("between-passes", args));
    if (kind.empty()) {
      shorten();
    } else {
      swapTwoBytes("text", at);
    }
    const RunResult r = finishHeld();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, changedMessage);
    EXPECT_EQ(listing(), Names{"text"});  // no output, no temporary, the input kept
    std::remove(path("text").c_str());

    // To standard output the bytes are gone already: the status says they are not to be trusted.
    write("text", text);
    args = kind;
    args.insert(args.end(), {"-c", "text"});
    ASSERT_TRUE(startHeld("between-passes", args));
    if (kind.empty()) {
      shorten();
    } else {
      swapTwoBytes("text", at);
    }
    const RunResult piped = finishHeld();
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err, changedMessage);
    EXPECT_EQ(listing(), Names{"text"});
    std::remove(path("text").c_str());
  }
  // Frames: the same bytes swapped before the one reading are what is packed.
  write("text", text);
  ASSERT_TRUE(startHeld("between-passes", {"-k", "text"}));
  swapTwoBytes("text", at);
  const RunResult swapped = finishHeld();
  EXPECT_EQ(swapped.status, 0) << swapped.err;
  const RunResult back = huffz({"-dc", "text.hz"});
  EXPECT_EQ(back.status, 0);
  EXPECT_TRUE(back.out == read("text"));
}

// The frames' lengths: a 10-byte LEB128 whose last byte has bits above 2^64
// is damage, even where the value wrapped would be the right one.
TEST_F(HuffzIntegrityTest, ALengthPast64BitsIsDamage) {
  const std::string text = english(5000, 2);
  write("text", text);
  const std::string good = huffz({"-c", "text"}).out;
  ASSERT_EQ(good[4], 4);
  ASSERT_EQ(static_cast<unsigned char>(good[15]), (text.size() & 0x7F) | 0x80);  // the first frame's length, 2 bytes
  ASSERT_LT(static_cast<unsigned char>(good[16]), 0x80);
  // The same length in ten bytes, with 2^64 added in the last.
  std::string wrapped = good.substr(0, 15) + good[15] + static_cast<char>(good[16] | 0x80);
  wrapped += std::string(7, '\x80') + '\x02' + good.substr(17);
  write("wrapped.hz", wrapped);
  const RunResult r = huffz({"-dc", "wrapped.hz"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "huffz: wrapped.hz: damaged: frame 1 is not sound (its length is out of range)\n");
  // Ten bytes that hold bit 63 and no more are a sound encoding (of a length too long for a frame).
  std::string topBit = good.substr(0, 15) + std::string(9, '\x80') + '\x01' + good.substr(17);
  write("top.hz", topBit);
  EXPECT_EQ(huffz({"-t", "top.hz"}).err, "huffz: top.hz: damaged: frame 1 is not sound (its length is out of range)\n");
}

// Bytes after the last frame are named for what they are, counted, from a
// file and from a pipe.
TEST_F(HuffzIntegrityTest, BytesAfterTheLastFrameAreSaidAndCounted) {
  write("text", english(20000, 3));
  const std::string good = huffz({"-c", "text"}).out;
  ASSERT_EQ(good[4], 4);
  for (const auto& [tail, message] : {std::pair<std::string, std::string>{"x", "1 byte follows"},
                                      {std::string(70000, 'y'), "70000 bytes follow"}}) {
    write("more.hz", good + tail);
    const std::string expected = "huffz: more.hz: damaged: " + message + " the end of the data\n";
    for (const Names& args : {Names{"-d", "more.hz"}, Names{"-t", "more.hz"}}) {
      const RunResult r = huffz(args);
      EXPECT_EQ(r.status, 1) << args[0];
      EXPECT_EQ(r.err, expected) << args[0];
    }
    EXPECT_FALSE(exists("more"));
    const RunResult piped = run("huffz", {"-t"}, "cat more.hz |", "/dev/stdin");
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err, "huffz: (stdin): damaged: " + message + " the end of the data\n");
  }
}

// -l lists standard input as any other input; the totals of headers that
// claim the most a length can hold stop there instead of wrapping.
TEST_F(HuffzIntegrityTest, ListTakesStandardInputAndTotalsDoNotWrap) {
  write("text", english(30000, 4));
  ASSERT_EQ(huffz({"text"}).status, 0);
  const std::string packed = read("text.hz");
  const RunResult named = huffz({"-l", "text.hz"});
  ASSERT_EQ(named.status, 0);
  const std::string line = named.out.substr(named.out.find('\n') + 1);
  const std::string asStdin = line.substr(0, line.size() - std::string("text.hz\n").size()) + "(stdin)\n";
  for (const std::string& prefix : {std::string(""), std::string("cat text.hz |")}) {
    const RunResult r = run("huffz", {"-l", "-"}, prefix, prefix.empty() ? "text.hz" : "/dev/stdin");
    EXPECT_EQ(r.status, 0) << prefix;
    EXPECT_EQ(r.out, named.out.substr(0, named.out.find('\n') + 1) + asStdin) << prefix;
  }

  const std::string huge = bytesOf({0x89, 'H', 'Z', 0x0A, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 8});
  write("a.hz", huge);
  write("b.hz", huge);
  const RunResult r = huffz({"-l", "a.hz", "b.hz"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "      packed     original   ratio  tree     name\n"
            "          19 18446744073709551615  100.0%  builtin  a.hz\n"
            "          19 18446744073709551615  100.0%  builtin  b.hz\n"
            "          38 18446744073709551615  100.0%           (total)\n");
}

// Of -k and --rm the last given holds.
TEST_F(HuffzIntegrityTest, TheLastOfKeepAndRemoveHolds) {
  const std::string text = english(10000, 5);
  for (const auto& [args, kept] : {std::pair<Names, bool>{{"--rm", "-k", "text"}, true},
                                   {{"--rm", "--keep", "text"}, true},
                                   {{"-k", "--rm", "text"}, false},
                                   {{"--rm", "text"}, false}}) {
    write("text", text);
    std::remove(path("text.hz").c_str());
    EXPECT_EQ(huffz(args).status, 0) << args[0] << " " << args[1];
    EXPECT_EQ(exists("text"), kept) << args[0] << " " << args[1];
    EXPECT_TRUE(exists("text.hz"));
  }
}

// A disk that fills in the middle of the frames (a file size limit, its
// signal ignored as a caller may): the run fails with the write's error on
// every thread count, and neither an output nor a temporary is left.
TEST_F(HuffzIntegrityTest, AWriteThatFailsInTheMiddleLeavesNothing) {
  write("text", english(6000000, 7));
  for (const char* threads : {"1", "3", "15"}) {
    std::string command = "trap '' XFSZ; ulimit -f 1024; " + shellQuote(std::string(HUFF_BINARY_DIR) + "/huffz") +
                          " -k -T" + threads + " text";
    const RunResult r = shell(command);
    EXPECT_EQ(r.status, 1) << threads << " threads";
    EXPECT_EQ(r.err, "huffz: text.hz: write failed: File too large\n") << threads << " threads";
    EXPECT_EQ(listing(), std::vector<std::string>{"text"}) << threads << " threads";
  }
}

// Whatever the mode, what did not reach standard output is an error.
TEST_F(HuffzIntegrityTest, AFailedWriteOfStandardOutputFailsEveryMode) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  write("text", english(10000, 6));
  ASSERT_EQ(huffz({"text"}).status, 0);
  const std::string full = "write failed: No space left on device\n";
  for (const auto& [args, err] : {std::pair<Names, std::string>{{"-l", "text.hz"}, "huffz: " + full},
                                  {{"-h"}, "huffz: " + full},
                                  {{"-V"}, "huffz: " + full},
                                  {{"-c", "text"}, "huffz: text: " + full},
                                  {{"-dc", "text.hz"}, "huffz: text.hz: " + full}}) {
    std::string command = shellQuote(std::string(HUFF_BINARY_DIR) + "/huffz");
    for (const std::string& arg : args) {
      command += ' ';
      command += shellQuote(arg);
    }
    const RunResult r = shell(command + " >/dev/full");
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, err) << args[0];
  }
}

// A reader that goes away (`| head -c 10`) ends every output path as it
// ends gzip and zstd: quietly, of SIGPIPE, whichever thread met it, and
// leaving no temporary.  Where the caller ignores SIGPIPE it is a failed
// write as any other.
TEST_F(HuffzIntegrityTest, AReaderThatGoesAwayEndsTheRunQuietly) {
  write("text", english(3 << 20, 7));
  ASSERT_EQ(huffz({"-k", "text"}).status, 0);
  const std::string huffzCommand = shellQuote(std::string(HUFF_BINARY_DIR) + "/huffz");
  for (const std::string& args :
       {std::string("-c text"), std::string("-c -T1 text"), std::string("-c --builtin text"),
        std::string("-c --one-tree text"), std::string("-c -T3 - <text"), std::string("-dc text.hz"),
        std::string("-dc -T1 text.hz"), std::string("-f -o fifo text")}) {
    SCOPED_TRACE(args);
    std::remove(path("fifo").c_str());
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    const std::string run = huffzCommand + " " + args + " 2>err; echo $? >status";
    if (args.find("fifo") != std::string::npos) {
      shell("head -c 10 fifo >/dev/null & " + run + "; wait");
    } else {
      shell("{ " + run + "; } | head -c 10 >/dev/null");
    }
    EXPECT_EQ(read("status"), std::to_string(128 + SIGPIPE) + "\n");
    EXPECT_EQ(read("err"), "");
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }
  const RunResult ignored =
      shell("trap '' PIPE; { " + huffzCommand + " -c text; echo $? >status; } | head -c 10 >/dev/null");
  EXPECT_EQ(read("status"), "1\n");
  EXPECT_EQ(ignored.err, "huffz: text: write failed: Broken pipe\n");
}

// The address-space limits below leave the sanitizers no room of their own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "the sanitizers reserve address space of their own"
#else
#define SKIP_UNDER_SANITIZERS() (void)0
#endif

// 30 bytes that announce a frame of 16 MiB and a stream of 535 MB: nothing is
// allocated for what is not there, from a file or from a pipe.
TEST_F(HuffzIntegrityTest, AFrameHeaderCannotMakeHuffzAllocateWhatIsNotThere) {
  SKIP_UNDER_SANITIZERS();
  std::string hostile = bytesOf({0x89, 'H', 'Z', 0x0A, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
  hostile += bytesOf({0, 0x80, 0x80, 0x80, 0x08, 0x81, 0x80, 0x80, 0xFF, 0x01});  // 2^24 bytes, a stream of 534773761
  hostile += std::string(30 - hostile.size(), '\0');
  write("big.hz", hostile);
  const std::string cut = "damaged: the file is cut short\n";
  for (const Names& args : {Names{"-d", "big.hz"}, Names{"-t", "big.hz"}}) {
    const RunResult r = run("huffz", args, "ulimit -v 300000;");
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, "huffz: big.hz: " + cut) << args[0];
    EXPECT_EQ(listing(), Names{"big.hz"}) << args[0];
  }
  const RunResult piped = run("huffz", {"-d"}, "ulimit -v 300000; cat big.hz |", "/dev/stdin");
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err, "huffz: (stdin): " + cut);

  // A stream of more than a piece still arrives whole through a pipe.
  const std::string noise = randomBytes(3 << 20, 5);
  write("noise", noise);
  ASSERT_EQ(huffz({"noise"}).status, 0);
  const RunResult back = run("huffz", {"-d"}, "ulimit -v 100000; cat noise.hz |", "/dev/stdin");
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_TRUE(back.out == noise);
}

// Ordinary files need far less than 100 MB of address space, on any number
// of threads (each thread's stack and malloc arena count).
TEST_F(HuffzIntegrityTest, OrdinaryFilesPackAndExpandWithin100MB) {
  SKIP_UNDER_SANITIZERS();
  const std::string text = english(3000000, 7);
  write("t", text);
  for (const std::string threads : {"-T0", "-T64"}) {
    for (const Names& kind : {Names{}, Names{"--one-tree"}}) {
      Names args = kind;
      args.insert(args.end(), {threads, "-c", "t"});
      const RunResult packed = run("huffz", args, "ulimit -v 100000;");
      EXPECT_EQ(packed.status, 0) << threads << packed.err;
      write("t.hz", packed.out);
      EXPECT_EQ(run("huffz", {threads, "-t", "t.hz"}, "ulimit -v 100000;").status, 0) << threads;
      const RunResult expanded = run("huffz", {threads, "-dc", "t.hz"}, "ulimit -v 100000;");
      EXPECT_EQ(expanded.status, 0) << threads << expanded.err;
      EXPECT_TRUE(expanded.out == text) << threads;
    }
  }
}

// Where memory really is short, a run ends with "out of memory" and status
// 1, its output abandoned (an earlier file of that name intact) and no
// temporary left.  Where exactly it runs out depends on the limit, so a range
// of limits is tried.
TEST_F(HuffzIntegrityTest, OutOfMemoryEndsWithAMessageAndLeavesNothing) {
  SKIP_UNDER_SANITIZERS();
  const std::string text = english(3000000, 8);
  write("t", text);
  ASSERT_EQ(huffz({"-k", "t"}).status, 0);
  const std::string packed = read("t.hz");
  const struct {
    Names args;
    std::string name;
    std::string expected;  // of out, when the run succeeds
  } modes[] = {
      {{"-f", "-o", "out", "t"}, "t", packed},
      {{"-d", "-f", "-o", "out", "t.hz"}, "t.hz", text},
      {{"-t", "t.hz"}, "t.hz", ""},
  };
  int ranOut = 0;
  for (int limit = 8000; limit <= 40000; limit += 4000) {
    for (const auto& m : modes) {
      SCOPED_TRACE(m.args[0] + " within " + std::to_string(limit) + " KiB");
      write("out", "earlier");
      const RunResult r = run("huffz", m.args, "ulimit -v " + std::to_string(limit) + ";");
      if (r.status == 0) {
        if (!m.expected.empty()) {
          EXPECT_TRUE(read("out") == m.expected);
        }
      } else {
        ++ranOut;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "huffz: " + m.name + ": out of memory: Cannot allocate memory\n");
        EXPECT_EQ(read("out"), "earlier");
      }
      EXPECT_EQ(listing(), (Names{"out", "t", "t.hz"}));
    }
  }
  EXPECT_GT(ranOut, 0) << "no limit made any run short of memory";
}

}  // namespace
