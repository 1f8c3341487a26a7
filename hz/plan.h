// Choosing the frames of an .hz file: where to cut the text and which tree
// each frame is coded with, from byte counts alone, so that the whole file's
// size is known before anything is coded.
//
// The text is counted in pieces of HZ_PIECE_BYTES (or finer, HzPlanOptions).
// Neighbouring runs of pieces are merged, the pair that saves most first, while one tree for both
// costs less than two: the exact bits of the codes from the counts and the
// Huffman lengths, plus the bytes of the stored lengths and of a frame header.
// A text whose statistics do not change ends up as one run, and a run is cut
// only where a tree of its own pays for itself, so cuts fall within a piece
// of where the statistics change (the piece that straddles a change may make
// a run of its own, when neither side's tree suits it).
//
// A run then takes the cheapest of its own tree, the tree before it, or the
// built-in tree, by the exact bytes of its frames as they are written
// (hz/frame.h: each stream's bits from the counts of the part of the text it
// codes), and is coded as frames of at most HZ_FRAME_BYTES, the ones after
// its first reusing its tree, so that frames can be coded and decoded side
// by side whatever the text.  Pieces are merged within a window of
// HZ_WINDOW_PIECES; a run that goes on past a window's end goes on with the
// tree before it.  A window's frames depend only on its bytes and on the tree
// in use where it begins, so a window can be planned again, from its text and
// that tree, to the very same frames.
//
// Memory is bounded by the window, whatever the text: a piece's counts take
// 16 bits a byte value (a piece has at most 8192 bytes), and so do those of
// its first and last third for each byte it holds (where the streams of a
// frame of whole pieces part, a piece is split at a third or two); a run of
// one piece reads the counts of its piece, and only runs of two pieces or
// more hold counts of their own, 16 bits a value below 8 pieces and 32 from
// there, in pools with room for the most there can be at once (one for
// every two pieces of a window, one for every eight).  The plan
// of a window is handed out when the window is done, its trees as the frame
// headers store them, a few dozen bytes each.
//
// How hard to look is the caller's (HzPlanOptions, from a level): runs may
// start as groups of pieces, so that cuts fall only between groups and there
// are fewer runs to merge, or as one run for each window, with no search at
// all; finer pieces put the cuts nearer where the statistics change, for
// more runs to merge.
//
// Each stretch of a fixed number of pieces is counted and merged within
// itself, the stretches side by side on the run's crew, and only the runs
// those leave are merged across stretches at the window's end.  The
// stretches are fixed, so the frames do not depend on the number of threads.
// The text is read by the crew's threads themselves, each stretch at its
// offset (common/textsource.h), so that no one thread reads or copies it
// all: a file with pread, memory where it lies, without a copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/workcrew.h"
#include "common/failure.h"
#include "huffman/build.h"
#include "common/rawbuffer.h"
#include "common/textsource.h"
#include "huffman/codelengths.h"
#include "hz/frame.h"

namespace huff {

inline constexpr std::uint64_t HZ_PIECE_BYTES = std::uint64_t{1} << 13;
inline constexpr std::size_t HZ_WINDOW_PIECES = 4096;

// The planner's parameters.  The frames depend on them, so a window planned
// again is planned with the same ones.
struct HzPlanOptions {
  // Each a power of two in its range; the planner takes others to the
  // nearest below in range.
  std::uint32_t pieceBytes = HZ_PIECE_BYTES;  // from HZ_PIECE_BYTES_FINEST to HZ_PIECE_BYTES
  // Pieces a run starts as, up to HZ_WINDOW_PIECES; at HZ_WINDOW_PIECES a
  // window is one run and nothing is searched.
  std::uint32_t cutPieces = 1;
  friend bool operator==(const HzPlanOptions&, const HzPlanOptions&) = default;
};

inline constexpr std::uint32_t HZ_PIECE_BYTES_FINEST = 1024;

struct HzFrameTree {
  bool builtin = false;  // the built-in tree itself (not canonical)
  CodeLengths lengths{};
};

struct HzFrame {
  std::uint32_t length = 0;       // bytes of text, at most HZ_FRAME_BYTES
  std::uint32_t packedBytes = 0;  // of its stream, trailer included
  HzFrameKind kind = HzFrameKind::Own;
  std::uint32_t lengthsAt = 0;    // Own: where its stored code lengths begin in HzFramePlan::lengths
};

// Frames in the order of the text, with the code lengths of the Own ones as
// their headers store them (lengths.h).
struct HzFramePlan {
  std::vector<HzFrame> frames;
  std::vector<std::uint8_t> lengths;
  std::uint64_t length = 0;       // bytes of text the frames cover
  std::uint64_t frameBytes = 0;   // of every frame, header and stream
  std::optional<HzFrameTree> before;  // the tree in use where the frames begin, if any

  // The stored lengths of an Own frame.
  std::span<const std::uint8_t> lengthsOf(const HzFrame& frame) const;
  // later's frames after these; before is kept.
  void append(const HzFramePlan& later);
  // What the plan takes in memory, about.
  std::size_t memoryBytes() const { return frames.size() * sizeof(HzFrame) + lengths.size(); }
};

struct HzRun;
struct HzStretch;
struct HzRunTables;
struct HzWindow;

class HzFramePlanner {
 public:
  // before: the tree in use where the text handed in begins, when it is not
  // the start of the file (a window planned again).  The crew is the run's,
  // and its threads are the planner's.
  explicit HzFramePlanner(WorkCrew& crew, const HzPlanOptions& options = {},
                          const std::optional<HzFrameTree>& before = std::nullopt);
  ~HzFramePlanner();
  HzFramePlanner(const HzFramePlanner&) = delete;
  HzFramePlanner& operator=(const HzFramePlanner&) = delete;

  // The text of a window: HZ_WINDOW_PIECES pieces of the options' size.
  std::uint64_t windowBytes() const { return std::uint64_t{HZ_WINDOW_PIECES} * options_.pieceBytes; }
  // The next bytes of text, read from text at offset by the crew's threads,
  // which take their CRC-32 as they read (textCrc).  bytes is a multiple of
  // windowBytes() but in the last call, and each call's text follows the
  // last's.  Read with the errno, or Changed for a text that ended sooner.
  Failure addAt(const TextSource& text, std::uint64_t offset, std::uint64_t bytes);
  // Of the bytes read by addAt.
  std::uint32_t textCrc() const { return crc_; }
  // Plans what is still open; nothing may be added after.  As addAt.
  Failure finish();
  // The plans of the windows done so far, in order, each given once.
  bool hasPlan() const { return !planned_.empty(); }
  HzFramePlan takePlan();
  // The counts of every byte added.
  const FrequencyTable& counts() const { return total_; }

 private:
  HzStretch* newStretch(std::size_t bytes);
  Failure countWaiting();
  Failure planWindows();
  Failure planWindow(HzWindow* window);
  Failure chooseFrames(const HzWindow& window, const std::vector<HzRun>& runs, HzFramePlan* plan);

  HzPlanOptions options_;
  std::size_t stretchBytes_;
  WorkCrew& crew_;
  unsigned threads_;
  FrequencyTable total_{};
  std::vector<std::unique_ptr<HzWindow>> windows_;  // the first open_ + 1 are in use
  std::size_t open_ = 0;             // the window being filled
  std::vector<HzStretch*> waiting_;  // stretches not yet counted, in order
  std::vector<RawBuffer> scratch_;  // each thread's room for reading a file, touched only as it is read into
  std::uint32_t crc_ = 0;
  CodeLengths builtinLengths_{};
  std::optional<HzFrameTree> current_;  // the tree of the last frame planned
  std::deque<HzFramePlan> planned_;
};

}  // namespace huff
