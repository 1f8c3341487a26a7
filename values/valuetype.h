// The types of the values in an array of numbers, as a user names them
// ("bf16", "f32be"), and what the byte transforms need of them: the width of
// a value and its byte order.
//
// The spellings are fixed, so that scripts can rely on them: u8 (bytes, no
// transform), i16, u16, f16, bf16, i32, u32, f32, i64, u64, f64, little-endian,
// or with "be" appended for big-endian.  A signed and an unsigned integer, or
// an integer and a float, of one width are transformed alike (a delta is an
// integer difference of the bit patterns, wrapping); the kind is kept so that
// a listing says what the data was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace huff {

enum class ValueKind : std::uint8_t { U8, I16, U16, F16, BF16, I32, U32, F32, I64, U64, F64 };
inline constexpr unsigned VALUE_KINDS = 11;

struct ValueType {
  ValueKind kind = ValueKind::U8;
  bool bigEndian = false;  // only for widths above 1
  friend bool operator==(const ValueType&, const ValueType&) = default;
};

// 1, 2, 4 or 8 bytes.
unsigned valueWidth(ValueKind kind);
inline unsigned valueWidth(ValueType type) { return valueWidth(type.kind); }

// One of the spellings above, exactly (lower case, no spaces); nullopt for
// anything else, "u8be" too.
std::optional<ValueType> valueTypeParse(std::string_view spelling);
std::string valueTypeName(ValueType type);

// What the transform of a stretch of values does: its values' type; whether
// each value's highest bit is first moved to its lowest place (signLast:
// the sign of a float, so that the high plane holds the exponent's bits and
// the mantissa's top bits share a plane with the sign, which has nothing to
// say of them); and whether each value is then replaced by its difference
// from the value before.  u8 without a delta is no transform at all.
struct ValueTransform {
  ValueType type{};
  bool delta = false;
  bool signLast = false;  // only for widths above 1
  friend bool operator==(const ValueTransform&, const ValueTransform&) = default;
};

inline bool valueTransformNone(const ValueTransform& transform) {
  return valueWidth(transform.type) == 1 && !transform.delta;
}

// "bf16", "bf16+signlast", "f32be+delta", "u8+delta"; "none" for no transform.
std::string valueTransformName(const ValueTransform& transform);

}  // namespace huff
