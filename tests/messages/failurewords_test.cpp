// The words of failures: every refusal, and every failure of a run, as the
// programs print them and the public face throws them.
#include "messages/failurewords.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using huff::Failed;
using huff::Failure;
using huff::Refusal;

// Holds tables of Failure values beside the exact sentences they must turn into. The failures are
// built by hand, so no file has to be damaged and no disk filled to reach a message. One test
// covers the words of a refusal alone, the other the full line of a run, which also depends on the
// file names and on the direction of the run. refused builds the tree refusals for both; its
// defaults of -1 and 0 stand for details that a refusal does not have.
Failure refused(Refusal refusal, int node = -1, int link = -1, std::uint64_t value = 0) {
  return Failure{.code = Failed::TreeRefused, .refusal = refusal, .node = node, .link = link, .value = value};
}

TEST(FailureWords, EveryRefusalHasItsWords) {
  // Where a refusal has details, the words must carry them: node 0 with link 700 gives "node 0 has
  // Left 700, which is out of range", and a value of 600 gives "its node count 600 is above 512".
  const struct {
    Failure failure;
    // The noun for what held the tree. It shows in words such as "the image ends inside its
    // header"; many refusals do not mention it.
    const char* holder;
    const char* words;
  } cases[] = {
      {refused(Refusal::TreeEmpty), "file", "the tree is empty"},
      {refused(Refusal::TopOutOfRange, -7), "file", "topNode -7 is out of range"},
      {refused(Refusal::LeftOutOfRange, 0, 700), "file", "node 0 has Left 700, which is out of range"},
      {refused(Refusal::RightOutOfRange, 2, -5), "file", "node 2 has Right -5, which is out of range"},
      {refused(Refusal::OneChild, 2), "file", "node 2 has one child"},
      {refused(Refusal::ReachedTwice, 7), "file", "node 7 is reached twice"},
      {refused(Refusal::RootIsLeaf, 1), "file", "the root is a leaf"},
      {refused(Refusal::EndsInHeader), "image", "the image ends inside its header"},
      {refused(Refusal::CountAbove512, -1, -1, 600), "file", "its node count 600 is above 512"},
      {refused(Refusal::EndsInEntries), "file", "the file ends inside its node entries"},
      {refused(Refusal::HostByteOrder), "image", "tree images need a little-endian host"},
      {refused(Refusal::LengthAbove255), "file", "a code length is above 255"},
      {refused(Refusal::FewerThanTwoCodes), "file", "fewer than two bytes have a code"},
      {refused(Refusal::NotWhole), "file", "the code lengths do not make a whole tree"},
      {refused(Refusal::LengthsCutShort), "file", "its code lengths are cut short"},
      {refused(Refusal::LengthsUnsound), "file", "its code lengths are not sound"},
      {refused(Refusal::FrameLength), "file", "its length is out of range"},
      {refused(Refusal::FrameStreamSize), "file", "its stream's size does not fit its length"},
      {refused(Refusal::FrameNoTreeBefore), "file", "it takes the tree of the frame before, and none came before"},
      {refused(Refusal::FrameTreeKind), "file", "its tree kind is unknown"},
      {refused(Refusal::FrameLastByte), "file", "its stream's last byte is not sound"},
      {refused(Refusal::FrameExpandsShort), "file", "its stream does not expand to its length"},
      {refused(Refusal::TextIsTree), "file", "the text file and the tree file must be different files"},
  };
  for (const auto& c : cases) {
    // The refusal's number is added to the report, since the compared words alone may not show
    // which row failed.
    EXPECT_EQ(huff::refusalWords(c.failure, c.holder), c.words) << static_cast<int>(c.failure.refusal);
  }
}

TEST(FailureWords, ARunSaysWhichFileAndWhy) {
  // Each name is different, so a line that names the wrong file cannot pass.
  const huff::RunNames compressing{.treeName = "t.tree", .packedName = "p.huf", .textName = "a.txt"};
  // A copy with only the direction changed. The same TextOpen must then read "text open fail" when
  // compressing, where the text is the input, and "text create fail" when expanding, where it is
  // the output.
  huff::RunNames expanding = compressing;
  expanding.compressing = false;
  const struct {
    // The rows without field names fill code, error and symbol in that order: {Failed::NoCode, 0,
    // 200} has no errno and names byte 200.
    Failure failure;
    // A pointer to one of the two runs above, so the rows share them.
    const huff::RunNames* run;
    // For rows with an errno, the end of the line is the system's own text for it, which ties
    // these expectations to the C library's wording.
    const char* line;
  } cases[] = {
      {{Failed::TextOpen, ENOENT}, &compressing, "text open fail a.txt: No such file or directory"},
      {{Failed::TextOpen, EACCES}, &expanding, "text create fail a.txt: Permission denied"},
      {{Failed::TextRead, EIO}, &compressing, "text read fail a.txt: Input/output error"},
      {{Failed::TextWrite, ENOSPC}, &expanding, "text write fail a.txt: No space left on device"},
      {{Failed::PackedOpen, ENOENT}, &compressing, "compress open fail: No such file or directory"},
      {{Failed::PackedOpen, ENOENT}, &expanding, "bit open fail: No such file or directory"},
      {{Failed::PackedShort}, &expanding, "bit open fail: the packed file is shorter than 2 bytes"},
      {{Failed::PackedRead, EIO}, &expanding, "packed read fail p.huf: Input/output error"},
      {{Failed::PackedWrite, ENOSPC}, &compressing, "packed write fail p.huf: No space left on device"},
      {{Failed::NoCode, 0, 200}, &compressing, "no code for byte 200: the tree has no leaf for it"},
      {{Failed::TreeRead, EISDIR}, &compressing, "Read tree FAILED: Is a directory"},
      {refused(Refusal::OneChild, 4), &expanding, "Read tree FAILED: node 4 has one child"},
      {refused(Refusal::EndsInEntries), &expanding, "Read tree FAILED: the file ends inside its node entries"},
      {{.code = Failed::SameFile, .refusal = Refusal::TextIsPacked}, &compressing,
       "same file a.txt: the text file and the packed file must be different files"},
      {{.code = Failed::SameFile, .refusal = Refusal::PackedIsTree}, &compressing,
       "same file p.huf: the packed file and the tree file must be different files"},
      {{Failed::OutOfMemory, ENOMEM}, &compressing, "out of memory: Cannot allocate memory"},
  };
  for (const auto& c : cases) {
    // Compares the joined line, so the separators and the order of the parts are checked too.
    EXPECT_EQ(huff::runFailureWords(c.failure, *c.run).line(), c.line);
  }
  // An image is worded without a run, as it has no file names to give. 513 is the smallest count
  // above the limit.
  EXPECT_EQ(huff::treeImageWords(refused(Refusal::CountAbove512, -1, -1, 513)).line(),
            "bad tree image: its node count 513 is above 512");
}

}  // namespace
