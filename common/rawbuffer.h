// A buffer whose bytes are not set when it grows, so that the pages of a
// frame's text or stream are first touched by the thread that fills them, not
// zeroed beforehand in the caller's.  Growing does not keep the contents,
// unless asked to keep the first bytes.  A buffer reused for something much
// smaller gives its room back, so that what stays allocated follows what is
// in use.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace huff {

class RawBuffer {
 public:
  void resize(std::size_t size) { resizeKeeping(size, 0); }
  void resizeKeeping(std::size_t size, std::size_t keep) {
    if (size > capacity_ || size < capacity_ / 4) {
      auto made = std::make_unique_for_overwrite<std::uint8_t[]>(size);
      std::copy(data_.get(), data_.get() + std::min(keep, size), made.get());
      data_ = std::move(made);
      capacity_ = size;
    }
    size_ = size;
  }
  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  std::span<std::uint8_t> span() { return {data_.get(), size_}; }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace huff
