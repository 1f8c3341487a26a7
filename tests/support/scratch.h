// The scratch folder of every test that touches files, and whole-file reads
// and writes that do not go through the code under test.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace testsupport {

using FileBytes = std::vector<unsigned char>;

// A fresh folder under /tmp (mkdtemp), removed with everything in it at the
// end, folders that a test made unreadable or unwritable included.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& tag = "huff-test") {
    std::string pattern = "/tmp/" + tag + "-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() { remove(); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  bool made() const { return !path_.empty(); }
  const std::string& folder() const { return path_; }
  std::string path(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored)) {
      names.push_back(entry.path().filename());
    }
    return names;
  }

  // Gives every folder inside back to its owner, then removes the whole tree.
  void remove() {
    if (path_.empty()) return;
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto walk = fs::recursive_directory_iterator(path_, ignored); walk != fs::recursive_directory_iterator();
         walk.increment(ignored)) {
      if (walk->is_directory(ignored) && !walk->is_symlink(ignored)) {
        fs::permissions(walk->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
      }
      if (ignored) break;
    }
    fs::remove_all(path_, ignored);
    path_.clear();
  }

 private:
  std::string path_;
};

inline bool exists(const std::string& name) {
  struct stat info {};
  return lstat(name.c_str(), &info) == 0;
}

inline FileBytes readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return FileBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string readText(const std::string& name) {
  const FileBytes bytes = readFile(name);
  return std::string(bytes.begin(), bytes.end());
}

// True when every byte reached the file.
inline bool writeFile(const std::string& name, const void* data, std::size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  return out.good();
}

inline bool writeFile(const std::string& name, const FileBytes& bytes) {
  return writeFile(name, bytes.data(), bytes.size());
}

inline bool writeText(const std::string& name, const std::string& text) {
  return writeFile(name, text.data(), text.size());
}

}  // namespace testsupport
