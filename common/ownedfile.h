// The one owner of a C stream: it closes the stream when it goes, unless the
// stream was taken from it first.  A stream whose close must be checked (an
// output) is closed by its caller, who takes it with release() or closes it
// with close() and reads the answer; the owner's own close is for streams
// whose close says nothing of interest, and for every path that leaves early.
#pragma once

#include <cstdio>
#include <utility>

namespace huff {

class OwnedFile {
 public:
  OwnedFile() = default;
  explicit OwnedFile(std::FILE* file) noexcept : file_(file) {}
  OwnedFile(OwnedFile&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}
  OwnedFile& operator=(OwnedFile&& other) noexcept {
    if (this != &other) reset(std::exchange(other.file_, nullptr));
    return *this;
  }
  OwnedFile(const OwnedFile&) = delete;
  OwnedFile& operator=(const OwnedFile&) = delete;
  ~OwnedFile() { reset(); }

  std::FILE* get() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }
  std::FILE* release() { return std::exchange(file_, nullptr); }
  // Closes the stream held, if any, and holds file.
  void reset(std::FILE* file = nullptr) {
    if (file_ != nullptr) std::fclose(file_);
    file_ = file;
  }
  // Closes the stream now: whether its close succeeded (false with errno
  // set).  The owner holds nothing after.
  bool close() { return file_ == nullptr || std::fclose(std::exchange(file_, nullptr)) == 0; }

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace huff
