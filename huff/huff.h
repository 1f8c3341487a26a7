// huff: Huffman coding of byte buffers and files with a fixed tree.
//
// A Tree is the code: the built-in one, one fitted to sample counts or a sample
// text (the tree that `huff TEXT PACKED TREE g` makes, or one whose codes are
// limited in length for coding other data than the sample), one read from a
// tree file, or one carried in memory as a tree file's bytes or as code
// lengths.  encode and decode give byte for byte the packed format that the huff
// program writes and reads; Encoder and Decoder give the same bytes for data
// that comes in pieces; encodeFile and decodeFile are the program's own runs,
// with all of its guarantees.  A packed message carries no tree: it decodes
// only with the tree that made it.  The .hz files of the huffz program, which
// carry their trees, length and CRC-32, are huff::hz's: in buffers and files,
// the very bytes huffz writes and reads.
//
// Errors: every failure throws huff::Error, out of memory included.  Its code()
// says what went wrong, for a program to act on; its what() is one line to
// show.  The calls on files give the line the huff program prints for the same
// failure ("Read tree FAILED: No such file or directory"); the calls on memory
// speak of buffers ("the packed data is shorter than 2 bytes").  Nothing here
// prints or ends the process.
//
// Threads: a Tree builds its coding tables once and never changes; copies
// share them, so copying is cheap, and one Tree may be used from any number of
// threads at once.  Every free function here may run on any number of threads
// at once, encodeFile and decodeFile included (on files of their own: two
// runs that write one name at once each replace it whole, and the last wins).
// An Encoder or Decoder holds the state of one stream: one thread at a time
// uses it (any number of them, each on its own object, at once).
#pragma once

// Spans and the rest of C++20 are in the interface: an older standard would
// fail further down with errors that do not say why.
#if __cplusplus < 202002L
#error "<huff/huff.h> needs C++20 or later: compile with -std=c++20 (or a later standard)"
#endif

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "huff/version.h"

// Everything declared here is what libhuff.so exports; the rest of the
// library is built hidden.
#pragma GCC visibility push(default)

namespace huff {

// The version of the library running, "1.0.0": HUFF_VERSION_STRING of the
// headers it was built with, which may differ from a caller's own where the
// shared library was replaced.
const char* version() noexcept;

// What went wrong, as Error::code() gives it.  The values are fixed, and are
// those of the C interface's huff_result (0 there is success): a program may
// store them or send them, and they keep their meaning in every version.
enum class ErrorCode {
  // Packed data (a buffer, a stream or a packed file) of fewer than 2 bytes
  // that is not the empty text's single byte 8.
  ShortInput = 1,
  // The text holds a byte that has no leaf in the tree (only a tree file can
  // lack one): Error::byte() says which.
  NoCode = 2,
  // A tree file, tree image or set of code lengths that makes no usable tree.
  BadTree = 3,
  // Data that is not what the call reads, beyond being too short: a damaged
  // container.
  BadInput = 4,
  // The caller's buffer has no room for the result (encodeTo, decodeTo,
  // hz::compressTo, hz::decompressTo).
  OutputFull = 5,
  // An argument out of its range: a maxCodeLength outside 8..255, a count
  // above 2^63 - 1, a file name that holds a NUL byte, one file named as both
  // the input and the output.
  BadArgument = 6,
  // The system refused (a file that cannot be opened, a read or write that
  // failed): Error::systemError() is its errno, or 0 for a std::istream or
  // std::ostream, which fail without saying why.
  System = 7,
  OutOfMemory = 8,
};

// "ShortInput", "NoCode" and so on: the enumerator's own name.
const char* errorCodeName(ErrorCode code) noexcept;

namespace detail {
struct ErrorAccess;
}  // namespace detail

class Error : public std::runtime_error {
 public:
  Error(ErrorCode code, const std::string& what, int systemError = 0, int byte = -1);

  ErrorCode code() const noexcept { return code_; }
  // The errno of a System failure; 0 for every other code.
  int systemError() const noexcept { return systemError_; }
  // NoCode: the byte without a code, 0 to 255; -1 for every other code.
  int byte() const noexcept { return byte_; }
  // System in a call that reads one file and writes another: whether it was
  // the writing that failed (a full disk, a closed pipe), not the reading;
  // false for every other code.
  bool outputFailed() const noexcept { return outputFailed_; }
  // BadInput of .hz data that names its tree (packed with hz::Trees::Given)
  // when no tree or another one was given: the identifier of the tree it
  // needs, as hz::treeId gives it; nullopt for every other failure.
  std::optional<std::uint32_t> neededTree() const noexcept { return neededTree_; }

 private:
  friend struct detail::ErrorAccess;
  ErrorCode code_;
  int systemError_;
  int byte_;
  bool outputFailed_ = false;
  std::optional<std::uint32_t> neededTree_{};
};

// The size of a tree file, and of a tree's image in memory.
inline constexpr std::size_t TREE_IMAGE_BYTES = 2566;

// How a tree is fitted to a sample that stands for other data: messages,
// records or lines coded one by one with a tree fitted to earlier ones.
//
// Generate mode's tree (Tree::fromText(sample)) is the smallest code for the
// sample itself, but a byte the sample never held gets a leaf at the end of a
// chain, a code of up to 255 bits: one such byte can make a message pack into
// several times its size.  A tree fitted with a limit gives every byte value
// 0..255 a code of at most maxCodeLength bits, so a message of n bytes never
// packs into more than ceil(n * maxCodeLength / 8) + 1 bytes; of all such
// trees it is the one that codes the sample in the fewest bits, and the bytes
// the sample never held take the shortest codes that this leaves them.
//
// What it costs, with the default limit of 16: the sample itself packs about
// 0.1% larger than with generate mode's tree (10 MB of English); messages of
// the sample's kind that were not in it (JSON records, HTTP headers, log
// lines) pack within 0.03% of generate mode's tree, and smaller when the
// sample is small enough to miss some of their bytes.  A limit of 12 costs
// 1% to 1.5%, one of 20 or more next to nothing.  Fitting takes tens of
// microseconds, coding tables included, less than generate mode's tree, and
// grows with the limit.  The tree is canonical: saved, it is an ordinary tree
// file that the huff program codes and expands with, and its code lengths
// alone (256 bytes) stand for it.
struct TreeOptions {
  // The longest code, in bits, of any byte value: 8 (every code 8 bits) to 255.
  int maxCodeLength = 16;
};

namespace detail {
struct CodingTables;
struct TreeAccess;
}  // namespace detail

class Tree {
 public:
  Tree();  // the built-in tree
  // A move copies the handle of the shared tables, as a copy does, so the
  // tree moved from is still the tree it was: no Tree is ever empty, and
  // nothing needs to check for one.
  Tree(const Tree&) noexcept = default;
  Tree& operator=(const Tree&) noexcept = default;

  // The tree compiled into huff: every byte has a code.
  static Tree builtin();
  // Exactly the tree that generate mode builds from these counts: every byte
  // gets a leaf, and bytes that never occur take long codes.  Counts above
  // 2^63 - 1 throw BadArgument.
  static Tree fromCounts(const std::array<std::uint64_t, 256>& counts);
  // fromCounts of the byte counts of text.
  static Tree fromText(std::span<const std::uint8_t> text);
  static Tree fromText(std::string_view text);
  // The tree of TreeOptions: every byte value has a code of at most
  // options.maxCodeLength bits, and the counts (or text) are coded in as few
  // bits as that limit allows.  The same counts always give the same tree.
  // A maxCodeLength outside 8..255 throws BadArgument, and so do counts above
  // 2^63 - 1.
  static Tree fromCounts(const std::array<std::uint64_t, 256>& counts, const TreeOptions& options);
  static Tree fromText(std::span<const std::uint8_t> text, const TreeOptions& options);
  static Tree fromText(std::string_view text, const TreeOptions& options);

  // A tree file loaded as huff loads it: over the built-in tree (an empty file
  // replaces nothing), then checked.  Throws "Read tree FAILED: reason", with
  // System (the file cannot be opened or read) or BadTree.  The tree
  // remembers the name it was loaded from: the failures of .hz calls given
  // it name that file ("byte 120 has no code in the tree file two.tree").
  static Tree load(const std::string& path);
  // The same, but a file that cannot be read or makes no usable tree gives
  // nullopt, with why not in *whyNot ("No such file or directory", "its node
  // count 600 is above 512"); only running out of memory throws.  shownAs,
  // unless empty, is the name the failures say the file by, in place of path
  // (a program's quoted name of it).
  static std::optional<Tree> tryLoad(const std::string& path, std::string* whyNot = nullptr,
                                     const std::string& shownAs = {});
  // Writes the 2566-byte tree file, complete or not at all; throws System.
  void save(const std::string& path) const;

  // A tree file's bytes in memory, as a message, a configuration value or a
  // database row carries them: exactly the bytes that save writes and load
  // reads, read as load reads them (over the built-in tree, so that no bytes
  // at all are the built-in tree), then checked.  Throws BadTree, "bad tree
  // image: reason".
  static Tree fromImage(std::span<const std::uint8_t> image);
  // The TREE_IMAGE_BYTES bytes that save writes.
  std::vector<std::uint8_t> image() const;

  // The compact form of a canonical tree (the trees of TreeOptions are):
  // the code length in bits of every byte value 0..255, 0 for a byte without a
  // code.  The lengths fix the codes: shorter codes to the left, and within
  // one length the smaller byte to the left.  fromCodeLengths throws BadTree
  // for lengths that make no whole tree (fewer than 2 codes, or codes that
  // leave a sequence of bits without a code or give one two) and for a span
  // that is not 256 bytes long.
  static Tree fromCodeLengths(std::span<const std::uint8_t> lengths);
  // The lengths of a canonical tree, which fromCodeLengths turns back into a
  // tree with the very same codes; nullopt for a tree that is not canonical
  // (generate mode's trees and the built-in tree are, as a rule, not).
  std::optional<std::array<std::uint8_t, 256>> codeLengths() const;

  // The code of byte as '0' (left) and '1' (right) characters, "0101" for 't'
  // in the built-in tree; empty when the tree has no leaf for the byte.
  std::string code(std::uint8_t byte) const;

 private:
  friend struct detail::TreeAccess;
  explicit Tree(std::shared_ptr<const detail::CodingTables> tables) noexcept;
  std::shared_ptr<const detail::CodingTables> tables_;
};

// Adds the count of every byte value of bytes to counts, as fromText counts a
// text: the counts of many samples, summed, make the tree fromCounts fits to
// all of them.
void countBytes(std::span<const std::uint8_t> bytes, std::array<std::uint64_t, 256>& counts);

// The packed form of text: its codes from the lowest bit of each byte up, then
// a trailer byte with the number of valid bits in the last data byte.  The
// empty text is the single byte 8.  Throws NoCode for a byte without a leaf.
std::vector<std::uint8_t> encode(std::span<const std::uint8_t> text, const Tree& tree);
std::vector<std::uint8_t> encode(std::string_view text, const Tree& tree);
// The text of packed, as huff expands it (a code cut short at the end is
// completed with 0 bits).  The single byte 8 is the empty text; any other
// input shorter than 2 bytes throws ShortInput.  Any longer input decodes.
std::vector<std::uint8_t> decode(std::span<const std::uint8_t> packed, const Tree& tree);
std::vector<std::uint8_t> decode(std::string_view packed, const Tree& tree);
// The same text in a std::string.
std::string decodeString(std::span<const std::uint8_t> packed, const Tree& tree);
std::string decodeString(std::string_view packed, const Tree& tree);

// For callers that reuse their buffers: the same bytes, written into out, and
// their number returned.  An out too small for the result throws OutputFull
// (its contents are then unspecified); a size bound always suffices.
std::size_t encodeTo(std::span<const std::uint8_t> text, const Tree& tree, std::span<std::uint8_t> out);
std::size_t encodeTo(std::string_view text, const Tree& tree, std::span<std::uint8_t> out);
std::size_t decodeTo(std::span<const std::uint8_t> packed, const Tree& tree, std::span<std::uint8_t> out);
std::size_t decodeTo(std::string_view packed, const Tree& tree, std::span<std::uint8_t> out);
// The largest result for an input of this size (saturating at SIZE_MAX).
std::size_t encodedSizeBound(std::size_t textSize, const Tree& tree) noexcept;
std::size_t decodedSizeBound(std::size_t packedSize, const Tree& tree) noexcept;

// encode for a text that comes in pieces: update takes the next piece, of any
// size, and gives the packed bytes that are final; finish gives the rest (the
// last partial byte and the trailer).  The bytes of all the calls, one after
// another, are encode of all the pieces, one after another, and finish makes
// the Encoder ready for the next text.  update throws NoCode for a byte
// without a leaf and then leaves the Encoder as it was before the call.  Pieces
// may be of any size, one byte or the whole text; each update costs a call of
// the coding kernel, so pieces of a few bytes code more slowly than whole ones.
class Encoder {
 public:
  explicit Encoder(const Tree& tree = Tree()) noexcept;

  std::vector<std::uint8_t> update(std::span<const std::uint8_t> text);
  std::vector<std::uint8_t> update(std::string_view text);
  std::vector<std::uint8_t> finish();

 private:
  Tree tree_;
  std::uint64_t pendingBits_ = 0;  // the bits of a partial byte, bits above pendingCount_ zero
  unsigned pendingCount_ = 0;      // 0 to 7
};

// decode for packed data that comes in pieces: update takes the next piece and
// gives the text bytes that are final; finish gives the rest.  The bytes of all
// the calls, one after another, are decode of all the pieces, one after
// another, and finish makes the Decoder ready for the next stream.
//
// The packed format ends in a trailer byte that says how many bits of the byte
// before it are data, and nothing marks a byte as the trailer but the end of
// the data: so the Decoder holds back the last two bytes it has been given,
// and every code that reaches into them, until finish (at most 34 bytes; an
// update that brings fewer new bytes than that may give nothing).  finish
// throws ShortInput for a stream of fewer than 2 bytes that is not the single
// byte 8, and is then ready for the next stream as well.  The Decoder
// allocates nothing but its results.
class Decoder {
 public:
  explicit Decoder(const Tree& tree = Tree()) noexcept;

  std::vector<std::uint8_t> update(std::span<const std::uint8_t> packed);
  std::vector<std::uint8_t> update(std::string_view packed);
  std::vector<std::uint8_t> finish();

  // The bytes that the Decoder can hold back.
  static constexpr std::size_t HELD_BYTES_MAX = 34;

 private:
  Tree tree_;
  std::array<std::uint8_t, HELD_BYTES_MAX> held_{};  // the undecoded end of the stream
  std::size_t heldCount_ = 0;
  unsigned heldBit_ = 0;          // the first bit of held_[0] not decoded yet, 0 to 7
  std::uint64_t streamBytes_ = 0;  // given since the stream began
};

// A whole stream coded from in to out, read and written in blocks: what
// Encoder (or Decoder) gives for in, written to out; the number of bytes
// written is returned.  The descriptors are read to their end and written in
// full (a read or write interrupted by a signal is resumed); a descriptor that
// is not blocking throws System with EAGAIN when it has nothing to give.  A
// write to a pipe whose reader has gone raises SIGPIPE, as any write does,
// unless the program ignores it (it then throws System with EPIPE).  On a
// failure, what was written stays written.  A std::istream is read to its
// end, and a stream in a failed state, or one set to throw, throws System.
std::uint64_t encodeStream(int inputFd, int outputFd, const Tree& tree);
std::uint64_t decodeStream(int inputFd, int outputFd, const Tree& tree);
std::uint64_t encodeStream(std::istream& in, std::ostream& out, const Tree& tree);
std::uint64_t decodeStream(std::istream& in, std::ostream& out, const Tree& tree);

// The files of packed streams, as `huff TEXT PACKED TREE` and
// `huff TEXT PACKED TREE x` write them (the .hz files of huffz are
// hz::compressFile's and hz::decompressFile's): the names are checked to be different files first, and the output
// appears complete or not at all (any earlier file of its name is left as it
// was when a run fails).  The file named is the one rewritten: through a
// symbolic link its target, and a file with other hard links keeps them (the
// new content is copied into it once complete), and one that its open for
// writing would refuse (write-protected, immutable) is refused, with System
// and that errno, before anything is written.  Only where no temporary can
// be made beside a file that may be written (a folder the caller cannot write
// into) is the file rewritten in place, and a failure then leaves it cut short.
// Failures throw the program's line, with System, NoCode, ShortInput (a packed
// file shorter than 2 bytes), BadArgument (a name holding a NUL, or two names
// of one file) or OutOfMemory.
void encodeFile(const std::string& text, const std::string& packed, const Tree& tree);
void decodeFile(const std::string& packed, const std::string& text, const Tree& tree);
// The same calls under their first names, which read as if they made what
// hz::compressFile makes: a file huffz cannot read.
[[deprecated("huff::compressFile writes a bare packed stream: call huff::encodeFile, or huff::hz::compressFile "
             "for a .hz file")]] void
compressFile(const std::string& text, const std::string& packed, const Tree& tree);
[[deprecated("huff::expandFile reads a bare packed stream: call huff::decodeFile, or huff::hz::decompressFile "
             "for a .hz file")]] void
expandFile(const std::string& packed, const std::string& text, const Tree& tree);

// The .hz container of the huffz program: a header that makes a packed text
// self-describing (its tree or its frames, its length and its CRC-32), then
// the text packed in frames, each with a context model of its own (a few
// trees, each byte coded with the one that the byte before it chooses) or
// the model of the frame before, or stored as it is, or in one stream.  compress writes exactly the
// bytes that huffz writes for the same choice of trees, and decompress reads
// everything that huffz reads, checking the length and the CRC-32 as huffz
// does.  Damaged or foreign data throws BadInput (ShortInput is never thrown
// here: a cut .hz file is damaged, and BadTree neither: a tree that the data
// carries and that makes no tree is damage too), a tree that lacks a code for
// a byte of the text NoCode.  Calls on buffers speak of data ("damaged: the data is cut
// short"); calls on files give huffz's words after the file's name
// ("in.hz: damaged: the file is cut short").  Every call may run on any number
// of threads at once.
namespace hz {

// The trees of a packed text, as huffz's options choose them.
enum class Trees {
  // huffz's default: frames of a MiB of text, each with the context model
  // fitted to it (or the frame before's, or its text stored where nothing
  // packs it), unless one stream with the built-in tree makes a file no
  // larger (a text of a few hundred bytes).
  Frames,
  // huffz --one-tree: one tree fitted to the whole text, in the header,
  // unless the built-in tree makes a file no larger.
  OneTree,
  // huffz --builtin: the built-in tree, no tree in the header.
  Builtin,
  // huffz --tree=FILE with FILE the tree file of CompressOptions::tree: that
  // tree, named in the header by its identifier (the CRC-32 of its tree-file
  // image) and not carried, so decompress needs it (DecompressOptions::tree).
  // A byte without a code throws NoCode.
  Given,
};

// Arrays of numbers (model weights, samples, grids): each byte of a value
// takes trees of its own when the bytes are regrouped by their place in the
// value ("planes"), after an optional difference of each value from the one
// before ("delta", unsigned and wrapping, in the values' byte order).  The
// transform is stored in the header, so decompress needs nothing to undo it,
// and any length comes back exactly.  It applies to Trees::Frames alone.
enum class ValueType : std::uint8_t { Auto, U8, I16, U16, F16, BF16, I32, U32, F32, I64, U64, F64 };

struct Transform {
  // Auto (the default): the headers of .npy, .safetensors and WAV files
  // say what follows them (the header's own bytes are packed as they are),
  // and elsewhere a trial on samples of the text's first 16 MiB keeps
  // planes, with or without a delta, only where they make the data smaller.
  // U8: the bytes as they are.  Any other: planes of that type.
  ValueType type = ValueType::Auto;
  bool bigEndian = false;  // of a type above 1 byte
  // Difference the values (of Auto: only deltas are tried); without it, a
  // delta is still taken where it makes the data smaller.
  bool delta = false;
  // Move each value's highest bit to its lowest place before the planes (a
  // float's sign, so that its exponent fills a plane of its own); without
  // it, taken where it makes the data smaller (and never with a delta).
  bool signLast = false;

  // huffz --type's spellings: u8, i16, u16, f16, bf16, i32, u32, f32, i64,
  // u64, f64, and "be" appended to any but u8 for big-endian; "auto" too.
  // Anything else throws BadArgument.
  static Transform parse(std::string_view spelling, bool delta = false);
  // The spelling ("bf16", "f32be", "auto"), then "+signlast" and "+delta"
  // where they are taken.
  std::string name() const;
  friend bool operator==(const Transform&, const Transform&) = default;
};

// The progress of a long call, for a program's progress line: called now and
// then on the calling thread with the bytes of its input read so far (the text
// when compressing, the packed data when decompressing).  It must not throw.
using Progress = std::function<void(std::uint64_t inputBytesDone)>;

// The most threads a call takes (a count above it is taken as it, huffz -T).
inline constexpr unsigned MAX_THREADS = 64;

// huffz's levels, -1 to -9.
inline constexpr int LEVEL_FASTEST = 1;
inline constexpr int LEVEL_DEFAULT = 6;
inline constexpr int LEVEL_SMALLEST = 9;

// Whether a .hz file ends with a seek table (huffz --index): an index of its
// seek units, about 1 MiB of text each, that lets a Reader expand any
// offset without what comes before it.  Auto writes it where it costs under
// 0.01% of the file, counted exactly before anything is written: its 12
// bytes a unit and its frame, and the trees that units make frames carry
// where the text's statistics never change (then it is left out).  Always
// writes it (with Trees::Frames alone: frames are what it indexes), Never
// leaves it out.  A file without it is byte for byte what this library made
// before it had tables; huffz and readers from before it refuse one with it
// (an unknown version), as they do any file of a later version.
enum class Index { Auto, Always, Never };

struct CompressOptions {
  Trees trees = Trees::Frames;
  // The tree of Trees::Given, which needs one; with any other Trees a tree
  // throws BadArgument, since it would not be used.
  std::optional<Tree> tree{};
  // The threads that code frames side by side (huffz -T); 0 takes one for
  // each CPU the process may run on (its affinity); more than MAX_THREADS
  // are taken as MAX_THREADS.  No environment variable is read.  The bytes are the same for every
  // count.
  unsigned threads = 1;
  // How hard Trees::Frames looks for each frame's model (huffz -1 to -9):
  // LEVEL_FASTEST packs fastest, with one tree a frame, and LEVEL_SMALLEST
  // makes the smallest data, with up to 64.  Every level is decompressed
  // alike, and the other trees ignore it.  A level outside 1..9 throws
  // BadArgument.
  int level = LEVEL_DEFAULT;
  Progress progress{};  // of the coding (the text read as it is packed)
  // How the text's values are taken (Trees::Frames; with other trees a
  // Transform other than Auto throws BadArgument).
  Transform transform{};
  // Index::Always with trees other than Trees::Frames throws BadArgument.
  Index index = Index::Auto;
};

struct DecompressOptions {
  unsigned threads = 1;  // as CompressOptions::threads
  // The tree of data packed with Trees::Given, which names its tree: without
  // it, or with another tree, such data throws BadInput ("needs the tree
  // 1a2b3c4d", Error::neededTree() its identifier) before anything of it is
  // expanded.  Other data ignores it.
  std::optional<Tree> tree{};
  Progress progress{};
  // Decompressor::decompress into a regular file made for the call: the room
  // of each member's text is reserved on the disk (fallocate) before it is
  // written, so that the file is laid out in one piece.  A text longer than 8
  // times the packed bytes left is never believed enough to reserve for.
  bool reserveRoom = false;
  // Decompressor::decompress: data that does not begin as .hz data does (its
  // magic number) is copied to out as it is, as huffz -dcf and zcat -f pass
  // on what is not theirs; data that begins so is expanded and checked as
  // always.
  bool passThrough = false;
};

// The identifier by which data packed with Trees::Given names its tree: the
// CRC-32 of the tree's image.
std::uint32_t treeId(const Tree& tree) noexcept;

// The .hz file of data.  Frames are coded from data where it lies (their
// threads read it at offsets), with no copy of it.
std::vector<std::uint8_t> compress(std::span<const std::uint8_t> data, const CompressOptions& options = {});
std::vector<std::uint8_t> compress(std::string_view data, const CompressOptions& options = {});
// The same bytes into a caller's buffer, and their number: an out too small
// for them throws OutputFull (its contents are then unspecified).  A room of
// compressedSizeBound bytes always suffices.
std::size_t compressTo(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                       const CompressOptions& options = {});
std::size_t compressTo(std::string_view data, std::span<std::uint8_t> out, const CompressOptions& options = {});
// The largest .hz data that compress makes of a text of textSize bytes with
// these options (saturating at SIZE_MAX): the trees chosen never make a file
// larger than the built-in tree's, and Trees::Given's is bounded by its tree.
std::size_t compressedSizeBound(std::size_t textSize, const CompressOptions& options = {}) noexcept;
// The data of one .hz file, checked against its length and CRC-32; bytes
// after its end throw BadInput.
std::vector<std::uint8_t> decompress(std::span<const std::uint8_t> packed, const DecompressOptions& options = {});
std::vector<std::uint8_t> decompress(std::string_view packed, const DecompressOptions& options = {});
std::string decompressString(std::span<const std::uint8_t> packed, const DecompressOptions& options = {});
std::string decompressString(std::string_view packed, const DecompressOptions& options = {});
// The same into a caller's buffer, and the number of bytes written: an out
// smaller than the length the header announces throws OutputFull before
// anything is expanded (its contents are then unspecified).  Data of several
// members (.hz files put end to end) expands to all their texts, of which the
// header announces the first's: an out too small for the rest throws
// OutputFull once it is full, with nothing written past its end.
std::size_t decompressTo(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out,
                         const DecompressOptions& options = {});
std::size_t decompressTo(std::string_view packed, std::span<std::uint8_t> out, const DecompressOptions& options = {});
// The length that the header of packed announces, for the room of
// decompressTo; only the header is read and checked (BadInput), so damaged
// data after it is found by decompressing alone, and of data of several
// members it is the first member's length.
std::uint64_t decompressedSize(std::span<const std::uint8_t> packed);
std::uint64_t decompressedSize(std::string_view packed);

// `huffz -c INPUT > OUTPUT` and `huffz -dc INPUT > OUTPUT`, with the output
// complete or not at all as for compressFile (an earlier file of its name is
// left as it was when a call fails, and a damaged input leaves no output),
// but never rewritten in place: where no temporary can be made beside it, the
// call throws System.  The input may be any file that can be read, a pipe
// too; the two names must be different files (BadArgument).  Failures throw
// System with the errno, BadInput, NoCode, BadArgument or OutOfMemory.
void compressFile(const std::string& input, const std::string& output, const CompressOptions& options = {});
void decompressFile(const std::string& input, const std::string& output, const DecompressOptions& options = {});

// How a member of .hz data is coded, as huffz -l names it.
enum class MemberTrees {
  Builtin,  // one stream, the built-in tree ("builtin")
  Fitted,   // one stream, a tree fitted to its text, in its header ("fitted")
  File,     // one stream, a tree file's tree, in its header ("file")
  Frames,   // frames, each with a model (or tree) of its own or the one before, or stored ("framed")
  Named,    // one stream, a tree named by its identifier (Trees::Given; "named")
};

// What the headers of one member say, and where it ends.
struct Member {
  std::uint64_t number = 0;  // 1 for the first
  MemberTrees trees = MemberTrees::Builtin;
  std::uint64_t length = 0;       // of its text, as its header announces it
  std::uint32_t crc = 0;          // of its text, as its header announces it
  std::uint64_t packedBytes = 0;  // its header included
  // The skippable members after it, which hold no text (a seek table): the
  // members' packedBytes and skippableBytes add up to the data.
  std::uint64_t skippableBytes = 0;
  std::uint64_t frames = 0;       // 1 for a member of one stream
  std::uint32_t treeId = 0;       // MemberTrees::Named: the tree it needs
  // Of the frames, how many bring a tree or model of their own (a member of
  // one stream: its tree, unless it is the built-in one), take the one of
  // the frame before, or hold their text as it is; the others take the
  // built-in tree (files of huffz before context models).
  std::uint64_t ownFrames = 0;
  std::uint64_t previousFrames = 0;
  std::uint64_t storedFrames = 0;
  // Frames of values: the stretches of its text, in order, each with its
  // transform (U8 without a delta: as it is); empty for a text packed as it is.
  struct Values {
    std::uint64_t length = 0;
    Transform transform{};
    friend bool operator==(const Values&, const Values&) = default;
  };
  std::vector<Values> values;
  // Of the frames of values, how many choose their trees by the same value's
  // byte in the plane above, not by the byte before.
  std::uint64_t aboveFrames = 0;
};

// The members of packed, for a listing (huffz -l): frames are walked by their
// headers alone, and a member of one stream by expanding it with no output,
// since only its decoding tells where it ends (one that names a tree other
// than options.tree is taken to run to the end).  Nothing is checked beyond
// what that takes: decompress checks the data.  Throws BadInput as
// decompress does.
std::vector<Member> members(std::span<const std::uint8_t> packed, const DecompressOptions& options = {});

// What a Compressor read and wrote.
struct Sizes {
  std::uint64_t text = 0;
  std::uint64_t packed = 0;
};

// .hz data on file descriptors, for programs that handle their files
// themselves: huffz packs and expands every file through these.  The
// descriptors stay the caller's (none is closed, and nothing is opened by
// name but the unnamed file below); an input is read from where it stands to
// its end, and an output written on from where it stands.  Failures are worded
// as huffz words them after a file's name ("damaged: the file is cut short",
// "write failed: No space left on device"), without the name:
// Error::outputFailed() says whether it is the output's.  One thread at a time
// uses an object (any number of them, each on its own, at once).
class Compressor {
 public:
  // Starts the threads of options.threads, which then pack every text it is
  // given; BadArgument for a level outside 1..9.  A Compressor moved from
  // throws BadArgument for anything asked of it.
  explicit Compressor(CompressOptions options = {});
  ~Compressor();
  Compressor(Compressor&&) noexcept;
  Compressor& operator=(Compressor&&) noexcept;

  // The first look at text, whose length is returned: for Trees::Frames its
  // length alone (a regular file is not read but for the first bytes that
  // choose its values), for the others a reading that counts it for its
  // tree and takes the CRC-32 of the header.  A text that cannot be read
  // again at offsets (a pipe, a terminal, a socket) is not read here:
  // writeTo packs it as it reads it, a member for each MiB of it, so that
  // the output follows the input and nothing of it is kept but the MiBs
  // being packed, and scan returns 0 (compress gives its length).
  std::uint64_t scan(int text);
  // The packing: the .hz data of the text last scanned written to out, and
  // its bytes returned.  Frames read the text once, here, and put its CRC-32
  // after them; one stream reads it a second time.  A text changed in
  // between, whose length (or for one stream CRC-32) is no longer the
  // scan's, throws BadInput ("the file changed while it was being packed"),
  // with what was written of it left in out.  BadArgument without a scan
  // since the last writeTo.  A text that cannot be read at offsets: its
  // members as they are packed, each written out at once; a failure leaves
  // those before it in out.
  std::uint64_t writeTo(int out);
  // scan, then writeTo.
  Sizes compress(int text, int out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

class Decompressor {
 public:
  // Keeps the threads of options.threads, which then expand every file it is
  // given (they start with the first file that has work for them).  A
  // Decompressor moved from throws BadArgument for anything asked of it.
  explicit Decompressor(DecompressOptions options = {});
  ~Decompressor();
  Decompressor(Decompressor&&) noexcept;
  Decompressor& operator=(Decompressor&&) noexcept;

  // Expands the .hz data of packed, every member of it, into out, checked as
  // decompress checks a buffer, and returns the bytes written.  The text goes
  // out as it is expanded, so after a failure out holds what came before it
  // (never more than the header announced): a program that writes a file
  // writes it under a temporary name, as huffz does.
  std::uint64_t decompress(int packed, int out) const;
  // The same reading and checks, with nothing written (huffz -t).
  std::uint64_t check(int packed) const;
  // The members of packed, each told to each as members() finds it; what
  // each throws ends the walk and comes out of the call.
  void list(int packed, const std::function<void(const Member&)>& each) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

struct ReaderOptions {
  // The tree of members packed with Trees::Given, as DecompressOptions::tree.
  std::optional<Tree> tree{};
  // Each read expands whole the frames it touches, checking that each ends
  // exactly where its size says, and where the file's seek table gives its
  // units' CRC-32s, the whole units, checked against them (as huffz -dc
  // --range does).  Without it a read expands only the streams that hold
  // its bytes, up to them, and checks that their codes give them.
  bool checkUnits = false;
};

// The text of a .hz file read at any offset, expanding only the frames that
// hold the bytes asked for, from any number of threads at once.  Opening
// takes the file's seek table from its last bytes where it has one that fits
// it; otherwise it walks the headers of every member and frame once (streams
// are passed over unread, but a member of one stream is decoded to find its
// end).  Members of several files put end to end are one text, as
// decompress gives it.  Damaged data throws BadInput, when opening or when a
// read meets it.
class Reader {
 public:
  // The file of a descriptor, from its start (a regular file: it is read at
  // offsets, with pread); the Reader keeps a descriptor of its own, so the
  // caller's may be closed.  System for a descriptor that cannot be read so.
  explicit Reader(int fd, ReaderOptions options = {});
  // .hz data in memory, which must stay where it is while the Reader lives.
  explicit Reader(std::span<const std::uint8_t> packed, ReaderOptions options = {});
  ~Reader();
  Reader(Reader&&) noexcept;
  Reader& operator=(Reader&&) noexcept;

  // The bytes of the text.
  std::uint64_t size() const;
  // Whether the file had a seek table that fits it.
  bool indexed() const;
  // The text from offset into out, and the bytes put there: out.size() of
  // them, fewer only where the text ends (none from its end on).  Any number
  // of threads may read at once.
  std::size_t read(std::uint64_t offset, std::span<std::uint8_t> out) const;
  std::size_t read(std::uint64_t offset, std::span<char> out) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace hz

}  // namespace huff

#pragma GCC visibility pop
