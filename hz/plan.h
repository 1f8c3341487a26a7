// Choosing the frames of an .hz file: where to cut the text and which tree
// each frame is coded with, from byte counts alone, so that the whole file's
// size is known before anything is coded.
//
// The text is counted in pieces of HZ_PIECE_BYTES.  Neighbouring runs of
// pieces are merged, the pair that saves most first, while one tree for both
// costs less than two: the exact bits of the codes from the counts and the
// Huffman lengths, plus the bytes of the stored lengths and of a frame header.
// A text whose statistics do not change ends up as one run, and a run is cut
// only where a tree of its own pays for itself, so cuts fall within a piece
// of where the statistics change (the piece that straddles a change may make
// a run of its own, when neither side's tree suits it).
//
// A run then takes the cheapest of its own tree, the tree before it, or the
// built-in tree, and is coded as frames of at most HZ_FRAME_BYTES, the ones
// after its first reusing its tree, so that frames can be coded and decoded
// side by side whatever the text.  Pieces are merged within a window of
// HZ_WINDOW_PIECES, which bounds the memory the counts take; a run that goes
// on past a window's end goes on with the tree before it.
//
// The counting and merging start while the text is still being read: each
// stretch of a fixed number of pieces is counted and merged within itself on
// a thread of its own as soon as it is read, and only the runs those leave
// are merged across stretches at the window's end.  The stretches are fixed, so the frames do
// not depend on the number of threads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "huffman/build.h"
#include "hz/trees.h"

namespace huff {

inline constexpr std::uint64_t HZ_PIECE_BYTES = std::uint64_t{1} << 13;
inline constexpr std::uint64_t HZ_FRAME_BYTES = std::uint64_t{1} << 20;
inline constexpr std::size_t HZ_WINDOW_PIECES = 4096;

enum class HzFrameKind : std::uint8_t {
  Builtin = 0,   // the built-in tree
  Own = 1,       // code lengths of its own follow
  Previous = 2,  // the tree of the frame before
};

struct HzFrameTree {
  bool builtin = false;  // the built-in tree itself (not canonical)
  CodeLengths lengths{};
};

struct HzFrame {
  std::uint64_t length = 0;       // bytes of text
  std::uint64_t packedBytes = 0;  // of its stream, trailer included
  HzFrameKind kind = HzFrameKind::Own;
  std::uint32_t tree = 0;         // index in HzFramePlan::trees of the tree it codes with
};

struct HzFramePlan {
  std::vector<HzFrameTree> trees;
  std::vector<HzFrame> frames;
  std::uint64_t frameBytes = 0;  // every frame, header and stream, so the file is this and the fixed header
};

// The bytes of a frame's header, its lengths included for an own tree.
std::size_t hzFrameHeaderBytes(const HzFrame& frame, const HzFrameTree& tree);

struct HzStretch;
struct HzSpareTexts;

class HzFramePlanner {
 public:
  HzFramePlanner();
  ~HzFramePlanner();  // waits for the stretches still being merged
  HzFramePlanner(const HzFramePlanner&) = delete;
  HzFramePlanner& operator=(const HzFramePlanner&) = delete;
  void add(std::span<const std::uint8_t> text);
  // Plans what is still open; the planner is then spent.
  HzFramePlan finish();
  const FrequencyTable& counts() const { return total_; }

 private:
  void startStretch();
  void planWindow();

  unsigned threads_;
  std::unique_ptr<HzSpareTexts> spare_;
  FrequencyTable total_{};
  std::vector<std::uint8_t> text_;  // read since the last stretch began
  std::vector<std::unique_ptr<HzStretch>> stretches_;
  std::size_t windowPieces_ = 0;    // in the stretches of this window
  std::vector<std::array<std::uint32_t, 256>> pieces_;  // of the window being planned
  std::vector<std::uint64_t> pieceBytes_;
  CodeLengths builtinLengths_{};
  int current_ = -1;  // the tree of the last frame planned
  HzFramePlan plan_;
};

}  // namespace huff
