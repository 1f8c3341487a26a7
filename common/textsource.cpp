// Texts read at offsets (see textsource.h).
#include "common/textsource.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace huff {

// Serves ranges of a text from a transform, a descriptor or memory, tried in that order. The file
// path loops over pread, which leaves the descriptor's own position alone, so threads can share
// it. Bytes read before an error still count in the result.
ReadAtResult readAllAt(int fd, std::uint64_t offset, std::span<std::uint8_t> into) {
  ReadAtResult result;
  while (result.bytes < into.size()) {
    const ssize_t got = pread(fd, into.data() + result.bytes, into.size() - result.bytes,
                              static_cast<off_t>(offset + result.bytes));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      result.error = errno;
      break;
    }
    if (got == 0) break;
    result.bytes += static_cast<std::size_t>(got);
  }
  return result;
}

ReadAtResult TextSource::read(std::uint64_t offset, std::size_t count, std::span<std::uint8_t> room,
                              std::span<const std::uint8_t>* bytes) const {
  // Must come before the inMemory_ test, since a transformed view of memory keeps that flag set.
  if (transform_ != nullptr) {
    const ReadAtResult result = transform_->read(base(), offset, room.first(count));
    *bytes = room.first(result.bytes);
    return result;
  }
  if (!inMemory_) {
    const ReadAtResult result = readAllAt(fd_, offset, room.first(count));
    *bytes = room.first(result.bytes);
    return result;
  }
  *bytes = memoryAt(offset, count);
  return ReadAtResult{bytes->size(), 0};
}

std::span<const std::uint8_t> TextSource::memoryAt(std::uint64_t offset, std::size_t count) const {
  // Clamped in 64 bits before narrowing. With 10 bytes, offset 8 and count 5 give 2 bytes; offset
  // 12 gives none.
  const std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(offset, memory_.size()));
  return memory_.subspan(from, std::min(count, memory_.size() - from));
}

std::optional<std::uint64_t> TextSource::size() const {
  if (inMemory_) return memory_.size();
  struct stat status {};
  // st_size is a content length only for regular files, not pipes.
  if (fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

}  // namespace huff
