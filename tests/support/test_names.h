// Names for the cases of parameterised tests.  Without them GoogleTest numbers
// the cases and the test runner names them by the printed bytes of each
// parameter, pointers included, which change from build to build; these names
// say what the case is and stay put, so a case can be picked out by name and
// followed from run to run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace testnames {

// A number as it may stand in a test name: "7", "Minus1".
inline std::string number(std::int64_t value) {
  if (value >= 0) return std::to_string(value);
  return "Minus" + std::to_string(value).substr(1);
}

// For cases that carry their own name in a field `name`.
struct ByName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

}  // namespace testnames
