// An output in memory that grows as a pipeline writes it (files/blockwriter.h
// writes into it in place): a vector or a string of bytes.  Told how much it
// will hold, it reserves that much and grows no further than that at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "files/blockwriter.h"

namespace huff {

template <class Bytes>
class GrowingOutput final : public MemoryOutput {
 public:
  explicit GrowingOutput(Bytes* bytes) : bytes_(bytes) {}
  std::span<std::uint8_t> room(std::size_t used, std::size_t least, std::size_t most) override {
    const std::size_t wanted = used < expected_ ? std::min(most, expected_ - used) : most;
    const std::size_t count = std::max(least, wanted);
    if (bytes_->size() < used + count) bytes_->resize(used + count);
    return {reinterpret_cast<std::uint8_t*>(bytes_->data()) + used, count};
  }
  void finish(std::size_t used) override { bytes_->resize(used); }
  void reserve(std::size_t bytes) override {
    bytes_->reserve(bytes);
    expected_ = bytes;
  }

 private:
  Bytes* bytes_;
  std::size_t expected_ = 0;
};

}  // namespace huff
