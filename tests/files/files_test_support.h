// Shared helpers of the files tests: a scratch folder per test and whole-file
// reads and writes that do not go through the code under test.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/atomicfile.h"
#include "support/scratch.h"

namespace files_test {

using Bytes = std::vector<unsigned char>;

// A fresh scratch folder for every test of the fixture.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.made()) << "mkdtemp failed"; }

  // A path inside the scratch folder.
  std::string path(const std::string& name) const { return scratch_.path(name); }
  const std::string& folder() const { return scratch_.folder(); }

 private:
  testsupport::ScratchFolder scratch_{"huff-files"};
};

using testsupport::exists;
using testsupport::readFile;
using testsupport::readText;

inline void writeFile(const std::string& name, const Bytes& bytes) {
  ASSERT_TRUE(testsupport::writeFile(name, bytes)) << "cannot write " << name;
}

inline void writeText(const std::string& name, const std::string& text) {
  ASSERT_TRUE(testsupport::writeText(name, text)) << "cannot write " << name;
}

// Writes the whole of an output through the stream that its Begin prepared.
inline void writeThrough(huff::AtomicOutput* output, const std::string& text) {
  huff::FileHandle stream = atomicOutputStream(output);
  ASSERT_NE(stream, nullptr) << std::strerror(errno);
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), stream), text.size());
  ASSERT_EQ(std::fclose(stream), 0);
}

inline int permissionsOf(const std::string& name) {
  struct stat info {};
  if (stat(name.c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

}  // namespace files_test
