// Byte-file helpers over the C library's streams (see bytefile.h).
#include "files/bytefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace huff {

static const char* platformMode(int mode) {
  switch (mode) {
    case FILE_READ: return "rb";
    case FILE_WRITE: return "wb";
    case FILE_UPDATE: return "rb+";
    default: return nullptr;
  }
}

// "wb" without O_TRUNC for a file that is empty already, such as a fresh
// temporary: on ext4 a truncation to zero marks the file to be written back
// in full at its close, which costs a large output a good part of a second.
// Anything else is emptied as "wb" empties it.
static FileHandle openForWriting(const char* name) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat status {};
  const bool known = fstat(fd, &status) == 0;
  if (!known || (S_ISREG(status.st_mode) && status.st_size != 0)) {
    close(fd);
    return std::fopen(name, "wb");
  }
  FileHandle file = fdopen(fd, "wb");
  if (file == nullptr) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

FileHandle fileOpen(const char* name, int mode) {
  const char* platform = platformMode(mode);
  if (platform == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  if (mode == FILE_WRITE) return openForWriting(name);
  return std::fopen(name, platform);
}

int fileIsOpen(FileHandle file) { return file != nullptr ? 1 : 0; }

int diskHasSpace(int /*bytes*/) { return 1; }

int fileWrite(FileHandle file, const void* data, int count) {
  if (count <= 0) return 0;
  return static_cast<int>(std::fwrite(data, 1, static_cast<std::size_t>(count), file));
}

int fileRead(FileHandle file, void* destination, int count) {
  if (count <= 0) return 0;
  return static_cast<int>(std::fread(destination, 1, static_cast<std::size_t>(count), file));
}

int fileClose(FileHandle file) {
  // A full disk often shows only when the stream's buffer is flushed, so the
  // flush counts as much as the close.  The first error's errno is kept.
  const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
  const int savedErrno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!flushed) errno = savedErrno;
  return flushed && closed ? 1 : 0;
}

bool fileWriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return false;
    if (wrote == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(wrote));
  }
  return true;
}

}  // namespace huff
