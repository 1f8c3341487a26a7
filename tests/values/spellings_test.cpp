// The spellings of the value types, which scripts rely on: each one parses to
// its width and byte order and is named back the same, and near misses are
// refused.
#include <gtest/gtest.h>

#include <string>

#include "values/valuetype.h"

namespace huff {
namespace {

TEST(ValueTypes, EverySpellingParsesAndIsNamedBack) {
  struct Case {
    const char* spelling;
    unsigned width;
  };
  const Case cases[] = {{"u8", 1},  {"i16", 2}, {"u16", 2}, {"f16", 2}, {"bf16", 2}, {"i32", 4},
                        {"u32", 4}, {"f32", 4}, {"i64", 8}, {"u64", 8}, {"f64", 8}};
  for (const Case& c : cases) {
    for (const bool bigEndian : {false, true}) {
      if (bigEndian && c.width == 1) continue;
      const std::string spelling = std::string(c.spelling) + (bigEndian ? "be" : "");
      const std::optional<ValueType> type = valueTypeParse(spelling);
      ASSERT_TRUE(type) << spelling;
      EXPECT_EQ(valueWidth(*type), c.width) << spelling;
      EXPECT_EQ(type->bigEndian, bigEndian) << spelling;
      EXPECT_EQ(valueTypeName(*type), spelling);
    }
  }
}

TEST(ValueTypes, NearMissesAreRefused) {
  for (const char* spelling : {"", "u8be", "be", "F32", "f32le", "f32bebe", "f32 ", "float32", "bf16BE", "i8", "u24"}) {
    EXPECT_FALSE(valueTypeParse(spelling)) << '"' << spelling << '"';
  }
}

TEST(ValueTypes, TransformsAreNamedForListings) {
  EXPECT_EQ(valueTransformName({}), "none");
  EXPECT_EQ(valueTransformName({{ValueKind::U8, false}, true}), "u8+delta");
  EXPECT_EQ(valueTransformName({{ValueKind::F32, true}, true}), "f32be+delta");
  EXPECT_EQ(valueTransformName({{ValueKind::BF16, false}, false}), "bf16");
}

}  // namespace
}  // namespace huff
