// The seek table of an .hz file: an index of its seek units, in a skippable
// member at the end of the file (hz/header.h), so that a reader finds the
// stretch of the packed file that holds any offset of the text from the last
// bytes alone.
//
// A seek unit is a stretch of the file that expands without anything before
// it: a member's header with the frames after it, or frames that go on in
// the same member, the first of which carries its own model (or is stored).
// Units begin at each member and, within one, at the first such frame that
// begins once the unit holds HZ_UNIT_BYTES of text (HzUnitBounds, the one
// rule of where they begin).  Where a table is asked for, the planner makes
// every frame one that needs nothing before it (a model it would have taken
// from the frame before is stored again, with the same streams), so units
// are of HZ_UNIT_BYTES; by default they begin only where a frame needs
// nothing before it anyway.  A version-1 member, one stream, is a unit whole.
//
// The table's member, after the fixed part of a skippable member:
//
//   bytes  field
//     12n  for each unit, in the order of the file: its packed bytes, its
//          text's bytes and its text's CRC-32, 4 bytes each, little-endian
//       4  n, the count of units, little-endian
//       1  flags: HZ_SEEK_FLAG_CRC (set); a reader ignores other bits' tables
//       4  HZ_SEEK_MAGIC, the last bytes of the file
//
// So the table is found from the file's end, and taken only where it fits
// the file: its member starts where its count says, with the table's kind
// and length, and its units' packed bytes add up to where it starts.  Any
// other file (one with no table, files put end to end, a table damaged) is
// read by walking its frame headers, which the table only spares.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/failure.h"
#include "common/textsource.h"
#include "hz/frame.h"
#include "hz/header.h"

namespace huff {

inline constexpr std::uint8_t HZ_SKIPPABLE_SEEK_TABLE = HZ_VERSION_SKIPPABLE;
inline constexpr std::uint64_t HZ_UNIT_BYTES = std::uint64_t{1} << 20;
inline constexpr std::size_t HZ_SEEK_ENTRY_BYTES = 12;
inline constexpr std::size_t HZ_SEEK_FOOTER_BYTES = 9;
inline constexpr std::array<std::uint8_t, 4> HZ_SEEK_MAGIC{0x89, 0x48, 0x5A, 0x53};
inline constexpr std::uint8_t HZ_SEEK_FLAG_CRC = 0x01;

// A table is written where it and the trees its units make frames carry cost
// less than this share of the file (1 in HZ_SEEK_TABLE_SHARE), unless asked for.
inline constexpr std::uint64_t HZ_SEEK_TABLE_SHARE = 10000;

struct HzSeekUnit {
  std::uint32_t packedBytes = 0;
  std::uint32_t textBytes = 0;
  std::uint32_t crc = 0;
  friend bool operator==(const HzSeekUnit&, const HzSeekUnit&) = default;
};

// Where units begin, frame by frame in the order of the file.
class HzUnitBounds {
 public:
  // Whether the next frame, of textBytes, begins a unit: the first of a
  // member (firstOfMember) always does, and another only where it stands
  // alone (needs nothing of the frame before).  Takes the frame in.
  bool startsUnit(std::uint64_t textBytes, bool firstOfMember, bool standsAlone);

 private:
  std::uint64_t held_ = 0;  // text of the unit so far
  bool any_ = false;
};

// The bytes of a table of so many units, its member's fixed part included.
constexpr std::uint64_t hzSeekTableBytes(std::uint64_t units) {
  return HZ_SKIPPABLE_FIXED_BYTES + HZ_SEEK_ENTRY_BYTES * units + HZ_SEEK_FOOTER_BYTES;
}
// Whether a table that costs cost bytes in all is worth writing by default
// into a file of fileBytes with it.
constexpr bool hzSeekTablePays(std::uint64_t cost, std::uint64_t fileBytes) {
  return cost < fileBytes / HZ_SEEK_TABLE_SHARE;
}

// Whether a packing ends with a seek table: by default where it pays
// (hzSeekTablePays), always, or never.
enum class HzSeekTableRule { WherePays, Always, Never };

// The units of a file as it is written.
class HzSeekTableMaker {
 public:
  // Packed bytes written, and the text and its CRC-32 that they hold, added
  // to the unit: a new one where startsUnit, unless the unit so far holds no
  // text (only the header of the member that begins it).  False when a unit
  // grows past what its entry holds (a version-1 member over 4 GiB), when
  // the table can no longer be written.
  bool add(std::uint64_t packedBytes, std::uint64_t textBytes, std::uint32_t crc, bool startsUnit);
  const std::vector<HzSeekUnit>& units() const { return units_; }
  bool sound() const { return sound_; }

 private:
  std::vector<HzSeekUnit> units_;
  bool unitHasText_ = false;
  bool sound_ = true;
};

// The table's member.
std::vector<std::uint8_t> hzEncodeSeekTable(std::span<const HzSeekUnit> units);

// The table of the file read at offsets, which ends at end (its size):
// *units is empty where there is none or it does not fit the file.  Read
// with the errno.
Failure hzReadSeekTable(const TextSource& file, std::uint64_t end, std::vector<HzSeekUnit>* units);

}  // namespace huff
