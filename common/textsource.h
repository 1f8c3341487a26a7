// A text read at offsets: from a file's descriptor with pread, or from bytes
// in memory where they lie.
//
// Whatever reads a text side by side (the threads of the frame planner, of
// the frames' packing, of a count in ranges) takes its stretch at its offset,
// so no one thread reads the text for the others and nothing of it is passed
// between them.  A text in memory is read without a copy: a read hands out
// the memory itself, and the room a reader keeps for a file is never touched.
// readAllAt is the one loop over pread: a read that the system cuts short or
// a signal interrupts is taken up where it stopped.
//
// A text may also be read through a transform of its bytes (the planes of
// arrays of numbers, values/): every reader then sees the transformed text
// at the same offsets, and none of them needs to know.  Such a text hands
// out no memory where it lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace huff {

// What a read gave: the bytes read, fewer than asked only where the text
// ends, and the errno of a read that failed (else 0).
struct ReadAtResult {
  std::size_t bytes = 0;
  int error = 0;
};

// Fills into from fd at offset, up to the end of the file.
ReadAtResult readAllAt(int fd, std::uint64_t offset, std::span<std::uint8_t> into);

class TextSource;

// The bytes of a text as a transform makes them: fills into with the
// transformed text from offset, reading the text itself from base.
class TextTransform {
 public:
  virtual ReadAtResult read(const TextSource& base, std::uint64_t offset, std::span<std::uint8_t> into) const = 0;

 protected:
  ~TextTransform() = default;
};

class TextSource {
 public:
  static TextSource ofFile(int fd) { return TextSource(fd, {}, false); }
  static TextSource ofMemory(std::span<const std::uint8_t> bytes) { return TextSource(-1, bytes, true); }
  // The same text read through transform, which outlives what is read.
  TextSource through(const TextTransform* transform) const {
    TextSource viewed = *this;
    viewed.transform_ = transform;
    return viewed;
  }
  // The text itself, with no transform.
  TextSource base() const { return through(nullptr); }

  // count bytes from offset (fewer where the text ends) in *bytes: room (of
  // count bytes at least) filled from the file, or the memory itself, room
  // then left alone (it may be empty).
  ReadAtResult read(std::uint64_t offset, std::size_t count, std::span<std::uint8_t> room,
                    std::span<const std::uint8_t>* bytes) const;
  // Of a text in memory: count bytes from offset (fewer where it ends).
  std::span<const std::uint8_t> memoryAt(std::uint64_t offset, std::size_t count) const;
  // The length of a text in memory; of a file, its size now, nullopt when
  // the descriptor is not of a regular file.
  std::optional<std::uint64_t> size() const;
  // Whether reads hand out memory where it lies: a text in memory read as
  // it is.
  bool inMemory() const { return inMemory_ && transform_ == nullptr; }
  int fd() const { return fd_; }  // -1 for a text in memory

 private:
  TextSource(int fd, std::span<const std::uint8_t> memory, bool inMemory)
      : fd_(fd), memory_(memory), inMemory_(inMemory) {}

  int fd_;
  std::span<const std::uint8_t> memory_;
  const TextTransform* transform_ = nullptr;
  bool inMemory_;
};

}  // namespace huff
