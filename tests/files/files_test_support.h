// Shared helpers of the files tests: a scratch folder per test and whole-file
// reads and writes that do not go through the code under test.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace huff;

namespace files_test {

using Bytes = std::vector<unsigned char>;

// A fresh folder under /tmp (mkdtemp), removed with everything in it when the
// fixture ends.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/huff-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr) << "mkdtemp failed";
    folder_ = pattern;
  }

  void TearDown() override {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // A path inside the scratch folder.
  std::string path(const std::string& name) const { return folder_ + "/" + name; }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

inline bool exists(const std::string& name) {
  struct stat info {};
  return lstat(name.c_str(), &info) == 0;
}

inline Bytes readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& name, const Bytes& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << name;
}

inline void writeText(const std::string& name, const std::string& text) {
  writeFile(name, Bytes(text.begin(), text.end()));
}

inline std::string readText(const std::string& name) {
  const Bytes bytes = readFile(name);
  return std::string(bytes.begin(), bytes.end());
}

inline int permissionsOf(const std::string& name) {
  struct stat info {};
  if (stat(name.c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

}  // namespace files_test
