// The coding kernels as the face runs them (see coding.cpp): where their
// output goes, and the calls that whole buffers and streams share.
//
// The kernels want room: fastEncode returns once fewer than
// FAST_ENCODE_MIN_ROOM bytes of output are left, fastDecode once fewer than
// FAST_DECODE_MIN_ROOM, and fastDecode reads up to fastDecodeReach bytes of
// input, past the last bit it decodes.  A sink gives them their room: straight
// into the caller's span while it has enough, through a small scratch buffer
// for the last bytes; or, for a vector result, always through a scratch buffer
// on the stack, appended to the vector, so that no output is zero-filled or
// over-allocated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "codec/fastdecode.h"
#include "codec/fastencode.h"
#include "files/packedstream.h"
#include "huff/huff.h"
#include "huff/tables.h"

namespace huff::detail {

// A text's bytes, as the calls on bytes take them.
inline std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

constexpr std::size_t SCRATCH_BYTES = 512;  // at least either kernel's minimum room, twice
constexpr std::size_t VECTOR_SCRATCH_BYTES = 8192;

[[noreturn]] void throwOutputFull();

class SpanSink {
 public:
  explicit SpanSink(std::span<std::uint8_t> out) : out_(out) {}

  std::span<std::uint8_t> room(std::size_t least) {
    direct_ = out_.size() - used_ >= least;
    return direct_ ? out_.subspan(used_) : std::span<std::uint8_t>(scratch_);
  }
  void taken(std::size_t bytes) {
    if (!direct_) {
      if (bytes > out_.size() - used_) throwOutputFull();
      std::memcpy(out_.data() + used_, scratch_.data(), bytes);
    }
    used_ += bytes;
  }
  void put(const std::uint8_t* bytes, std::size_t count) {
    if (count > out_.size() - used_) throwOutputFull();
    std::memcpy(out_.data() + used_, bytes, count);
    used_ += count;
  }
  std::size_t mark() const { return used_; }
  void rewind(std::size_t mark) { used_ = mark; }
  std::size_t used() const { return used_; }

 private:
  std::span<std::uint8_t> out_;
  std::size_t used_ = 0;
  bool direct_ = true;
  std::array<std::uint8_t, SCRATCH_BYTES> scratch_;
};

// Appends to a std::vector<std::uint8_t> or a std::string.
template <class Bytes>
class VectorSink {
 public:
  explicit VectorSink(Bytes* out) : out_(out) {}

  std::span<std::uint8_t> room(std::size_t) { return scratch_; }
  void taken(std::size_t bytes) { put(scratch_.data(), bytes); }
  void put(const std::uint8_t* bytes, std::size_t count) { out_->insert(out_->end(), bytes, bytes + count); }
  std::size_t mark() const { return out_->size(); }
  void rewind(std::size_t mark) { out_->resize(mark); }

 private:
  Bytes* out_;
  std::array<std::uint8_t, VECTOR_SCRATCH_BYTES> scratch_;
};

// Codes text after the bits that *bits holds, its whole bytes into sink;
// throws NoCode at a byte without a leaf (*bits then holds what came before it).
template <class Sink>
void encodeBody(const FastEncoder& encoder, FastBitWriter* bits, std::span<const std::uint8_t> text, Sink* sink);
// The end of a packed stream: the partial last byte and the trailer.
template <class Sink>
void encodeEnd(FastBitWriter* bits, Sink* sink);

// Decodes the codes of packed (its trailer the last byte) from bit up to
// endBit, as huff expands them: a code cut short at endBit is completed with
// 0 bits.
template <class Sink>
void decodeBits(const CodingTables& tables, std::span<const std::uint8_t> packed, std::uint64_t bit,
                std::uint64_t endBit, Sink* sink);

// Decodes every code that begins at *bit or later and before stop, and moves
// *bit past them; every such code must end within data, which is read within
// its own bytes only.
template <class Sink>
void decodeWithin(const CodingTables& tables, std::span<const std::uint8_t> data, std::uint64_t* bit,
                  std::uint64_t stop, Sink* sink);

}  // namespace huff::detail
