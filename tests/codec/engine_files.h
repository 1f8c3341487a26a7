// What the engine suites share: a scratch folder for each test (the one of
// tests/support), and whole files written and read back as bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace enginetest {

using Bytes = std::vector<std::uint8_t>;

inline void writeFile(const std::string& name, const Bytes& bytes) { testsupport::writeFile(name, bytes); }
inline Bytes readFile(const std::string& name) { return testsupport::readFile(name); }

class ScratchFolderTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return scratch_.path(name); }

 private:
  testsupport::ScratchFolder scratch_{"huff-engine"};
};

}  // namespace enginetest
