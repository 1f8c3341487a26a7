// The spellings of the value types (see valuetype.h).
#include "values/valuetype.h"

#include <array>

namespace huff {

namespace {

// One table serves both directions: parsing searches it by name, while widths and names are looked
// up by kind, so a spelling and its width cannot disagree between them.
struct KindName {
  ValueKind kind;
  std::string_view name;
  unsigned width;
};

// Rows must follow the order of ValueKind's enumerators, because entryOf indexes by the
// enumerator's number.
constexpr std::array<KindName, VALUE_KINDS> KINDS{{
    {ValueKind::U8, "u8", 1},
    {ValueKind::I16, "i16", 2},
    {ValueKind::U16, "u16", 2},
    {ValueKind::F16, "f16", 2},
    {ValueKind::BF16, "bf16", 2},
    {ValueKind::I32, "i32", 4},
    {ValueKind::U32, "u32", 4},
    {ValueKind::F32, "f32", 4},
    {ValueKind::I64, "i64", 8},
    {ValueKind::U64, "u64", 8},
    {ValueKind::F64, "f64", 8},
}};

// A kind past the table's end falls back to row 0, u8 of width 1.
const KindName& entryOf(ValueKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return KINDS[index < KINDS.size() ? index : 0];
}

}  // namespace

unsigned valueWidth(ValueKind kind) { return entryOf(kind).width; }

std::optional<ValueType> valueTypeParse(std::string_view spelling) {
  bool bigEndian = false;
  // "f32be" is looked up as "f32" with the flag set.
  if (spelling.size() > 2 && spelling.ends_with("be")) {
    bigEndian = true;
    spelling.remove_suffix(2);
  }
  for (const KindName& entry : KINDS) {
    if (entry.name != spelling) continue;
    if (bigEndian && entry.width == 1) return std::nullopt;
    return ValueType{entry.kind, bigEndian};
  }
  return std::nullopt;
}

std::string valueTypeName(ValueType type) {
  std::string name(entryOf(type.kind).name);
  // The flag is dropped for one-byte kinds, so the name still parses.
  if (type.bigEndian && valueWidth(type) > 1) name += "be";
  return name;
}

std::string valueTransformName(const ValueTransform& transform) {
  // signLast alone on a one-byte type also gives "none".
  if (valueTransformNone(transform)) return "none";
  return valueTypeName(transform.type) + (transform.signLast ? "+signlast" : "") + (transform.delta ? "+delta" : "");
}

}  // namespace huff
