// Files whose header says what values follow: NumPy's .npy, .safetensors
// and WAV.  Their header gives the width and byte order of the data, so
// nothing is guessed: the header's own bytes are left as they are, and the
// data is a stretch of values of the type it names.
//
// A text is described as segments back to back, each with the transform
// of its bytes; a header is a segment of bytes (u8), and each run of tensors
// of one type in a .safetensors file a segment of that type.  Whether the
// values are also differenced is not the header's to say (the trial of
// values/valuetrial.h decides), so every segment found here has no delta.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "values/valuetype.h"

namespace huff {

struct ValueSegment {
  std::uint64_t length = 0;
  ValueTransform transform{};
  friend bool operator==(const ValueSegment&, const ValueSegment&) = default;
};

enum class ValueHeaderKind : std::uint8_t { None, Npy, Safetensors, Wav };

struct ValueSniff {
  ValueHeaderKind kind = ValueHeaderKind::None;
  // More of the text's first bytes are needed to tell, this many (a
  // .safetensors header longer than the bytes given); 0 when the answer is
  // in.
  std::size_t needBytes = 0;
  // The whole text, in order, their lengths adding up to its length; empty
  // for a text whose header this does not know or cannot trust.
  std::vector<ValueSegment> segments;
};

// The first bytes to give valuesSniff, or all of a shorter text.
inline constexpr std::size_t VALUE_SNIFF_BYTES = std::size_t{64} << 10;
// The longest .safetensors header read (its own limit).
inline constexpr std::size_t VALUE_SAFETENSORS_HEADER_MOST = std::size_t{100} << 20;

// head: the first bytes of a text of textBytes.  A header that is cut short,
// does not parse, or places its data outside the text gives no segments.
ValueSniff valuesSniff(std::span<const std::uint8_t> head, std::uint64_t textBytes);

// Segments made tidy: those of no bytes dropped, neighbours of one
// transform joined.
std::vector<ValueSegment> valuesJoinSegments(std::vector<ValueSegment> segments);

}  // namespace huff
