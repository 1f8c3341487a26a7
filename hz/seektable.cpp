// The seek table (see seektable.h).
#include "hz/seektable.h"

#include <algorithm>
#include <limits>

#include "common/endian.h"
#include "hz/crc32.h"

namespace huff {

namespace {

// Both sizes of a unit are stored in 4-byte fields, so this is the largest sum an entry can hold.
constexpr std::uint64_t ENTRY_MOST = std::numeric_limits<std::uint32_t>::max();

void put32(std::vector<std::uint8_t>* bytes, std::uint32_t value) {
  unsigned char field[4];
  storeLittleEndian(field, value);
  bytes->insert(bytes->end(), field, field + 4);
}

}  // namespace

// The size test looks at the text held before this frame, so a unit may run past HZ_UNIT_BYTES.
// With frames of 600000 bytes that all stand alone, the first begins a unit, the second joins it
// (600000 is under 1048576), and the third begins the next (1200000 is not).
bool HzUnitBounds::startsUnit(std::uint64_t textBytes, bool firstOfMember, bool standsAlone) {
  const bool starts = firstOfMember || !any_ || (standsAlone && held_ >= HZ_UNIT_BYTES);
  if (starts) held_ = 0;
  held_ += textBytes;
  any_ = true;
  return starts;
}

bool HzSeekTableMaker::add(std::uint64_t packedBytes, std::uint64_t textBytes, std::uint32_t crc, bool startsUnit) {
  // A member's header added with no text leaves unitHasText_ false, so the first frame after it
  // joins the header's unit even when startsUnit is set.
  if (units_.empty() || (startsUnit && unitHasText_)) {
    units_.emplace_back();
    unitHasText_ = false;
  }
  HzSeekUnit& unit = units_.back();
  // The sums are taken in 64 bits, before the casts below could cut them short. A refused piece
  // adds nothing to the unit, and sound_ stays false from then on.
  if (unit.packedBytes + packedBytes > ENTRY_MOST || unit.textBytes + textBytes > ENTRY_MOST) {
    sound_ = false;
    return false;
  }
  unit.packedBytes += static_cast<std::uint32_t>(packedBytes);
  // Joins the two CRCs without rereading the text; this needs the length of the second part, not
  // of the whole.
  unit.crc = crc32Combine(unit.crc, crc, textBytes);
  unit.textBytes += static_cast<std::uint32_t>(textBytes);
  unitHasText_ = unitHasText_ || textBytes > 0;
  return true;
}

std::vector<std::uint8_t> hzEncodeSeekTable(std::span<const HzSeekUnit> units) {
  // The header states the length of what follows it: for 2 units, 24 bytes of entries and 9 of
  // footer, 33.
  const std::uint64_t content = hzSeekTableBytes(units.size()) - HZ_SKIPPABLE_FIXED_BYTES;
  std::vector<std::uint8_t> bytes = hzEncodeSkippableHeader(HZ_SKIPPABLE_SEEK_TABLE, content);
  bytes.reserve(bytes.size() + content);
  for (const HzSeekUnit& unit : units) {
    put32(&bytes, unit.packedBytes);
    put32(&bytes, unit.textBytes);
    put32(&bytes, unit.crc);
  }
  put32(&bytes, static_cast<std::uint32_t>(units.size()));
  bytes.push_back(HZ_SEEK_FLAG_CRC);
  bytes.insert(bytes.end(), HZ_SEEK_MAGIC.begin(), HZ_SEEK_MAGIC.end());
  return bytes;
}

// A table that is absent or does not fit is no failure: *units, cleared first, stays empty and is
// filled only after the last check.
Failure hzReadSeekTable(const TextSource& file, std::uint64_t end, std::vector<HzSeekUnit>* units) {
  units->clear();
  std::array<std::uint8_t, HZ_SEEK_FOOTER_BYTES> footer{};
  // Keeps the unsigned subtraction in the read below from wrapping.
  if (end < hzSeekTableBytes(0)) return {};
  std::span<const std::uint8_t> got;
  ReadAtResult read = file.read(end - footer.size(), footer.size(), footer, &got);
  if (read.error != 0) return Failure{Failed::Read, read.error};
  if (got.size() < footer.size() || !std::equal(HZ_SEEK_MAGIC.begin(), HZ_SEEK_MAGIC.end(), got.begin() + 5)) return {};
  const std::uint64_t count = loadLittleEndian<std::uint32_t>(got.data());
  // Bounds the count by the file's size before it sets the allocation and the offset at.
  if (got[4] != HZ_SEEK_FLAG_CRC || hzSeekTableBytes(count) > end) return {};
  // The member that holds it, read whole: its header, its entries and the footer.
  const std::uint64_t at = end - hzSeekTableBytes(count);
  std::vector<std::uint8_t> room(static_cast<std::size_t>(hzSeekTableBytes(count)));
  read = file.read(at, room.size(), room, &got);
  if (read.error != 0) return Failure{Failed::Read, read.error};
  if (got.size() < room.size()) return {};
  const std::vector<std::uint8_t> expected =
      hzEncodeSkippableHeader(HZ_SKIPPABLE_SEEK_TABLE, room.size() - HZ_SKIPPABLE_FIXED_BYTES);
  if (!std::equal(expected.begin(), expected.end(), got.begin())) return {};
  std::vector<HzSeekUnit> found(static_cast<std::size_t>(count));
  std::uint64_t packed = 0;
  for (std::size_t k = 0; k < found.size(); ++k) {
    const std::uint8_t* entry = got.data() + HZ_SKIPPABLE_FIXED_BYTES + HZ_SEEK_ENTRY_BYTES * k;
    found[k] = HzSeekUnit{loadLittleEndian<std::uint32_t>(entry), loadLittleEndian<std::uint32_t>(entry + 4),
                          loadLittleEndian<std::uint32_t>(entry + 8)};
    packed += found[k].packedBytes;
  }
  // Units of 700 and 300 packed bytes fit only a table that starts at offset 1000.
  if (packed != at) return {};
  *units = std::move(found);
  return {};
}

}  // namespace huff
