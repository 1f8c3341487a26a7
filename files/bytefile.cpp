// Byte-file helpers over the C library's streams (see bytefile.h).
#include "files/bytefile.h"

#include <cerrno>

static const char* platformMode(int mode) {
  switch (mode) {
    case FILE_READ: return "rb";
    case FILE_WRITE: return "wb";
    case FILE_UPDATE: return "rb+";
    default: return nullptr;
  }
}

FileHandle fileOpen(const char* name, int mode) {
  const char* platform = platformMode(mode);
  if (platform == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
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
