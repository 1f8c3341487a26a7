// What went wrong, as every library returns it: one small value with what
// failed, the errno of a system failure and the details a caller acts on or a
// program words (the byte without a code, the node at fault, the frame, why a
// tree or a frame was refused), all as values.  The libraries never print it;
// the programs turn it into their message and exit status, and the public
// face into the exception it throws.
//
// Success is the empty Failure (code None).  A function that can fail returns
// a Failure and its results through its arguments, and a caller passes a
// failure up in one line:
//
//   HUFF_FORWARD_IF_FAILED(hzReadHeader(file, &header));
//
// Failure is a plain, trivially copied value with no allocation, so a thread,
// a signal-safe path or a constexpr check (arraytree/treecheck.h) can make
// one, and two threads that fail at once share nothing.
#pragma once

#include <cstdint>

namespace huff {

// One code for every library.  Where the words name a file, the code says
// which (TextRead, PackedWrite); where the caller alone knows (the .hz
// pipelines, the face's streams), the plain Read and Write serve.
enum class Failed : std::uint8_t {
  None,
  // A run of the coder on files (run/, codec/, reference/).
  TextOpen,     // the text file cannot be opened (compress) or created (expand)
  TextRead,     // a read of the text failed (generate mode's counting too)
  TextWrite,    // a write, flush or close of the text file failed
  PackedOpen,   // the packed file cannot be opened (expand) or created (compress)
  PackedShort,  // the packed file opened but holds fewer than 2 bytes and is not
                //   the single byte of the empty text
  PackedRead,
  PackedWrite,  // a write, flush or close of the packed file failed
  NoCode,       // symbol: a byte of the text has no leaf in the tree
  SameFile,     // refusal: which two of a run's names are one file
  // Any stream, where the caller knows which one it is.
  Read,
  Write,
  // Trees, tree files and code lengths.
  TreeByteOrder,   // the host is not little-endian, so no tree file can be written
  TreeCreate,      // the file, or its temporary, cannot be made
  TreeWrite,       // a write, flush, close or the rename failed
  TreeRead,        // the file cannot be opened or read
  TreeRefused,     // refusal (node, link, value): what a tree file, an image, the
                   //   tree in an .hz header or a record holds makes no usable tree
  LengthsRefused,  // refusal: code lengths that make no whole tree
  // The .hz container.
  NotHz,           // the magic number is not there (also a file shorter than it)
  Version,         // value: a version this build does not know
  Flags,           // value: flag bits this build does not know, or bit 1 without bit 0
  CutShort,        // the file ends inside its header or before its stream
  LengthMismatch,  // the stream expands to another length than the header says
  CrcMismatch,     // the expanded bytes have another CRC-32 than the header says
  Changed,         // the text did not hold the same bytes when it was read again
  Frame,           // frame, refusal: a frame's header or stream is not sound
  TrailingBytes,   // value: how many bytes follow the end of the data (saturated)
  TreeNeeded,      // value: the identifier of the tree the file names, which is not at hand
  Values,          // refusal, value: the segments of values in a header are not sound
  // Anywhere.
  OutOfMemory,
};

// Why something was refused, where the refusal is not the system's.
enum class Refusal : std::uint8_t {
  None,
  // A tree (arrayTreeFault): node and link say where.
  TreeEmpty,        // topNode is NO_NODE
  TopOutOfRange,    // node: topNode
  LeftOutOfRange,   // node, link: the Left link that leads outside the array
  RightOutOfRange,  // node, link: the Right link
  OneChild,         // node
  ReachedTwice,     // node
  RootIsLeaf,
  // A tree file, or the image of one.
  EndsInHeader,
  CountAbove512,    // value: the node count, as the signed 16 bits it is stored in
  EndsInEntries,
  HostByteOrder,    // tree files and images need a little-endian host
  // Code lengths (huffman/codelengths.h).
  LengthAbove255,
  FewerThanTwoCodes,
  NotWhole,         // the lengths do not make a whole tree
  // Code lengths as a frame stores them (hz/lengths.h).
  LengthsCutShort,
  LengthsUnsound,
  // A frame of an .hz file (hz/frame.h).
  FrameLength,      // its length is out of range
  FrameStreamSize,  // its stream's size does not fit its length
  FrameNoTreeBefore,
  FrameTreeKind,    // its tree kind is unknown
  FrameLastByte,    // its stream's last byte is not sound
  FrameExpandsShort,  // its stream does not expand to its length
  FrameModel,         // version 4: its stored model is not sound
  FrameNoModelBefore,  // version 4: it takes the model of the frame before, which has none
  FrameNoPlaneAbove,   // version 4: its contexts are the plane above, and it lies where there is none
  // The segments of values in an .hz header (hz/header.h).
  ValuesType,       // value: a transform byte no transform is
  ValuesLengths,    // no segments, one of no bytes, or lengths that do not add up to the text's
  // Names of a run (SameFile).
  TextIsPacked,
  TextIsTree,
  PackedIsTree,
};

struct [[nodiscard]] Failure {
  Failed code = Failed::None;
  int error = 0;             // errno of a system failure, else 0
  int symbol = -1;           // NoCode: the byte without a leaf
  Refusal refusal = Refusal::None;
  int node = -1;             // a tree's refusal: the node at fault (topNode for TopOutOfRange)
  int link = -1;             // LeftOutOfRange, RightOutOfRange: the link that leads out
  std::uint64_t frame = 0;   // Frame: its number, from 1
  std::uint64_t value = 0;   // Version, Flags: what was found; TrailingBytes: how many;
                             //   CountAbove512: the count

  constexpr bool failed() const { return code != Failed::None; }
  friend constexpr bool operator==(const Failure&, const Failure&) = default;
};

}  // namespace huff

// Returns from the enclosing function, which returns a Failure, the failure of
// expression when there is one; a success goes on to the next line.
#define HUFF_FORWARD_IF_FAILED(expression)                                          \
  do {                                                                               \
    if (const ::huff::Failure huff_forwarded_ = (expression); huff_forwarded_.failed()) { \
      return huff_forwarded_;                                                        \
    }                                                                                \
  } while (false)
