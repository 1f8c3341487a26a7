// The values of a member: which transform each stretch of a text is packed
// with (the headers that say what follows, or a trial on samples, or what
// the caller gave), the text read through that transform, and the CRC-32 of
// the text itself, which the header holds whatever the frames code.
//
// The choice is made on the text's first HZ_VALUES_TRIAL_SPAN bytes (a
// header, and the trial's samples), so that the choice costs the same
// whatever the length.  A pipe is packed a member a window (hz/windows.h),
// and each window's values are chosen as a text's are.
//
// A transform needs frames (each plane with trees of its own); a member of
// one tree is never transformed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/failure.h"
#include "common/textsource.h"
#include "common/workcrew.h"
#include "hz/plan.h"
#include "values/valuelayout.h"
#include "values/valuetype.h"

namespace huff {

inline constexpr std::uint64_t HZ_VALUES_TRIAL_SPAN = std::uint64_t{16} << 20;

// What the caller asks.
struct HzValuesAsk {
  // The headers say, and elsewhere the trial chooses; else the text is
  // packed as type says (u8 without a delta: as it is).
  bool automatic = true;
  ValueType type{};
  // Whether to difference, and to move each value's highest bit to its
  // lowest place; unset, the trial chooses.
  std::optional<bool> delta;
  std::optional<bool> signLast;
  int level = 6;
  friend bool operator==(const HzValuesAsk&, const HzValuesAsk&) = default;
};

// The text as it is, with no transform.
inline HzValuesAsk hzValuesAsIs() {
  HzValuesAsk ask;
  ask.automatic = false;
  return ask;
}

// Whether ask can transform anything at all.
bool hzValuesPossible(const HzValuesAsk& ask);

// The layout of the length bytes of text from start; the trial plans its
// samples on crew (null: on the caller's thread).  Read with the errno.
Failure hzChooseValues(const TextSource& text, std::uint64_t start, std::uint64_t length, const HzValuesAsk& ask,
                       WorkCrew* crew, ValueLayout* layout);

// A text read through a layout whose text begins at start of its base.
class HzValuesView final : public TextTransform {
 public:
  HzValuesView(const ValueLayout& layout, std::uint64_t start) : layout_(layout), start_(start) {}
  ReadAtResult read(const TextSource& base, std::uint64_t offset, std::span<std::uint8_t> into) const override;

 private:
  const ValueLayout& layout_;
  std::uint64_t start_;
};

// The CRC-32 of length bytes of text from start, read in stretches side by
// side on the crew.  Read with the errno, or Changed for a text that ended
// sooner.
Failure hzCrcOfText(const TextSource& text, std::uint64_t start, std::uint64_t length, WorkCrew& crew,
                    std::uint32_t* crc);

}  // namespace huff
