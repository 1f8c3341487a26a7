// Byte strings compared in a test: texts, packed files and dumps that run to
// megabytes.  GoogleTest's EXPECT_EQ prints a failing std::string whole, both
// sides of it and a diff, so one wrong byte of a 300 KB text fills a log;
// EXPECT_SAME_BYTES says the two sizes and where they first differ, with a few
// bytes of each around that place, and nothing more.
//
// Either side may be anything that holds bytes: a std::string, a string
// literal or view, or a contiguous range of one-byte values (a vector of
// std::uint8_t, a span).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>

namespace testsupport {

template <typename Bytes>
std::string_view bytesView(const Bytes& bytes) {
  if constexpr (std::is_convertible_v<const Bytes&, std::string_view>) {
    return std::string_view(bytes);
  } else {
    static_assert(std::ranges::contiguous_range<const Bytes&> && sizeof(std::ranges::range_value_t<Bytes>) == 1,
                  "EXPECT_SAME_BYTES compares strings or contiguous ranges of bytes");
    return std::string_view(reinterpret_cast<const char*>(std::ranges::data(bytes)), std::ranges::size(bytes));
  }
}

// Up to SHOWN bytes from offset, printable ones as they are and the others as
// \xNN, with "..." where the bytes go on.
inline std::string bytesAround(std::string_view bytes, std::size_t offset) {
  constexpr std::size_t SHOWN = 24;
  const std::size_t from = offset < SHOWN / 3 ? 0 : offset - SHOWN / 3;
  std::string shown = from > 0 ? "..." : "";
  shown += '"';
  for (std::size_t k = from; k < std::min(bytes.size(), from + SHOWN); ++k) {
    const auto byte = static_cast<unsigned char>(bytes[k]);
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      shown += static_cast<char>(byte);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    }
  }
  shown += '"';
  if (from + SHOWN < bytes.size()) shown += "...";
  return shown;
}

inline ::testing::AssertionResult sameByteViews(const char* actualExpression, const char* expectedExpression,
                                                std::string_view actual, std::string_view expected) {
  const auto firstDifference = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (firstDifference.first == actual.end() && firstDifference.second == expected.end()) {
    return ::testing::AssertionSuccess();
  }
  const auto at = static_cast<std::size_t>(firstDifference.first - actual.begin());
  const char* shorter = at == actual.size() ? actualExpression : at == expected.size() ? expectedExpression : nullptr;
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << actualExpression << " and " << expectedExpression << " differ: " << actual.size() << " bytes against "
          << expected.size() << ", ";
  if (shorter != nullptr) {
    failure << "alike up to byte " << at << ", where " << shorter << " ends";
  } else {
    failure << "first at byte " << at;
  }
  const auto lineBreaks = std::count(actual.begin(), actual.begin() + static_cast<std::ptrdiff_t>(at), '\n');
  if (lineBreaks > 0) failure << " (line " << lineBreaks + 1 << ")";
  return failure << "\n  " << actualExpression << ": " << bytesAround(actual, at) << "\n  " << expectedExpression
                 << ": " << bytesAround(expected, at);
}

template <typename Actual, typename Expected>
::testing::AssertionResult sameBytes(const char* actualExpression, const char* expectedExpression,
                                     const Actual& actual, const Expected& expected) {
  return sameByteViews(actualExpression, expectedExpression, bytesView(actual), bytesView(expected));
}

}  // namespace testsupport

#define EXPECT_SAME_BYTES(actual, expected) EXPECT_PRED_FORMAT2(::testsupport::sameBytes, actual, expected)
#define ASSERT_SAME_BYTES(actual, expected) ASSERT_PRED_FORMAT2(::testsupport::sameBytes, actual, expected)
