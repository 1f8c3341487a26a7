// The words of every Failure (see failurewords.h), in one place: each Refusal
// and each code of a run has its words here and nowhere else.
#include "messages/failurewords.h"

#include <cstring>
#include <string>

namespace huff {

// Turns a Failure into text in two layers. The inner one words a Refusal as a clause, using the
// node, link or value the Failure carries; the outer one picks a message by the failure's code and
// pairs it with a reason, which is the system's text for the errno, a fixed phrase or that inner
// clause. Refusals that need a noun for where the tree's bytes came from take it from the caller,
// so one clause serves both files and images. Nothing is stored between calls.
static std::string number(std::int64_t value) { return std::to_string(value); }

// Returning a std::string copies the text out of strerror's buffer, which a later strerror call
// may overwrite.
static std::string systemWords(int error) { return std::strerror(error); }

static const char* sameFilePair(Refusal refusal) {
  switch (refusal) {
    case Refusal::TextIsPacked: return "the text file and the packed file";
    case Refusal::TextIsTree: return "the text file and the tree file";
    case Refusal::PackedIsTree: return "the packed file and the tree file";
    default: return "two of the files";
  }
}

// The switch has no default, so a compiler that warns of unhandled enumerators can point at a
// Refusal added without words. The holder is joined into a std::string and must not be null.
std::string refusalWords(const Failure& failure, const char* holder) {
  const std::string node = number(failure.node);
  switch (failure.refusal) {
    // With no refusal set, a nonzero errno still gives a useful reason.
    case Refusal::None: return failure.error != 0 ? systemWords(failure.error) : "it is refused";
    case Refusal::TreeEmpty: return "the tree is empty";
    case Refusal::TopOutOfRange: return "topNode " + node + " is out of range";
    case Refusal::LeftOutOfRange:
      // The node is the parent and the link is the child index it holds: node 5 with link 900
      // reads "node 5 has Left 900, which is out of range".
      return "node " + node + " has Left " + number(failure.link) + ", which is out of range";
    case Refusal::RightOutOfRange:
      return "node " + node + " has Right " + number(failure.link) + ", which is out of range";
    case Refusal::OneChild: return "node " + node + " has one child";
    case Refusal::ReachedTwice: return "node " + node + " is reached twice";
    case Refusal::RootIsLeaf: return "the root is a leaf";
    case Refusal::EndsInHeader: return std::string("the ") + holder + " ends inside its header";
    case Refusal::CountAbove512:
      return "its node count " + number(static_cast<std::int64_t>(failure.value)) + " is above 512";
    case Refusal::EndsInEntries: return std::string("the ") + holder + " ends inside its node entries";
    // The plural is made by adding an "s" to the holder, so it must be a singular noun that allows
    // this: "file" gives "tree files need a little-endian host".
    case Refusal::HostByteOrder: return std::string("tree ") + holder + "s need a little-endian host";
    case Refusal::LengthAbove255: return "a code length is above 255";
    case Refusal::FewerThanTwoCodes: return "fewer than two bytes have a code";
    case Refusal::NotWhole: return "the code lengths do not make a whole tree";
    case Refusal::LengthsCutShort: return "its code lengths are cut short";
    case Refusal::LengthsUnsound: return "its code lengths are not sound";
    // The frame clauses begin with "its" or "it" and name no subject, so they read properly only
    // after words that do, as in "damaged: frame 3 is not sound (its length is out of range)".
    case Refusal::FrameLength: return "its length is out of range";
    case Refusal::FrameStreamSize: return "its stream's size does not fit its length";
    case Refusal::FrameNoTreeBefore: return "it takes the tree of the frame before, and none came before";
    case Refusal::FrameTreeKind: return "its tree kind is unknown";
    case Refusal::FrameLastByte: return "its stream's last byte is not sound";
    case Refusal::FrameExpandsShort: return "its stream does not expand to its length";
    case Refusal::FrameModel: return "its model is not sound";
    case Refusal::FrameNoModelBefore: return "it takes the model of the frame before, which has none";
    case Refusal::FrameNoPlaneAbove: return "its contexts are the plane above, and it has none";
    case Refusal::ValuesType: return "transform " + number(static_cast<int>(failure.value)) + " is unknown";
    case Refusal::ValuesLengths: return "its segments do not make the text's length";
    case Refusal::TextIsPacked:
    case Refusal::TextIsTree:
    case Refusal::PackedIsTree:
      return std::string(sameFilePair(failure.refusal)) + " must be different files";
  }
  // Reached only by a value that is none of the enumerators above.
  return "it is refused";
}

// The name that a same-file refusal names: the first of its pair.
static const char* firstOfPair(Refusal refusal, const RunNames& run) {
  // The text comes first in both other pairs, and the tree is second wherever it appears, so
  // treeName is not needed here.
  return refusal == Refusal::PackedIsTree ? run.packedName : run.textName;
}

FailureWords runFailureWords(const Failure& failure, const RunNames& run) {
  // Worked out before the code is known, so it means something only in the cases that carry an
  // errno; the others below leave it unused and give a reason of their own.
  const std::string reason = systemWords(failure.error);
  const std::string packed = run.packedName;
  const std::string text = run.textName;
  switch (failure.code) {
    // Compressing reads the text and expanding makes it, so the same code is worded as an open or
    // a create. PackedOpen turns on the same flag.
    case Failed::TextOpen: return {(run.compressing ? "text open fail " : "text create fail ") + text, reason};
    case Failed::TextRead: return {"text read fail " + text, reason};
    case Failed::TextWrite: return {"text write fail " + text, reason};
    case Failed::PackedOpen: return {run.compressing ? "compress open fail" : "bit open fail", reason};
    // A file that is too short sets no errno, so the reason is fixed text.
    case Failed::PackedShort: return {"bit open fail", "the packed file is shorter than 2 bytes"};
    case Failed::PackedRead: return {"packed read fail " + packed, reason};
    case Failed::PackedWrite: return {"packed write fail " + packed, reason};
    case Failed::NoCode: return {"no code for byte " + number(failure.symbol), "the tree has no leaf for it"};
    case Failed::SameFile:
      return {std::string("same file ") + firstOfPair(failure.refusal, run), refusalWords(failure)};
    case Failed::TreeRead: return {"Read tree FAILED", reason};
    // Shares its message with TreeRead, where the system failed to deliver the tree; here the
    // bytes were read but refused, so the reason comes from the refusal.
    case Failed::TreeRefused: return {"Read tree FAILED", refusalWords(failure, "file")};
    case Failed::OutOfMemory: return {"out of memory", reason};
    // These codes have no words for a run on files and end in the internal error below. Listing
    // them, rather than using a default, lets the compiler warn when a new code is not placed.
    case Failed::None:
    case Failed::Read:
    case Failed::Write:
    case Failed::TreeByteOrder:
    case Failed::TreeCreate:
    case Failed::TreeWrite:
    case Failed::LengthsRefused:
    case Failed::NotHz:
    case Failed::Version:
    case Failed::Flags:
    case Failed::CutShort:
    case Failed::LengthMismatch:
    case Failed::CrcMismatch:
    case Failed::Changed:
    case Failed::Frame:
    case Failed::TrailingBytes:
    case Failed::TreeNeeded:
    case Failed::Values:
      break;
  }
  return {"internal error", "unknown failure"};
}

// Passing "image" changes the noun inside the clause: a header cut off reads "bad tree image: the
// image ends inside its header".
FailureWords treeImageWords(const Failure& failure) { return {"bad tree image", refusalWords(failure, "image")}; }

}  // namespace huff
