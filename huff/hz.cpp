// huff::hz (see huff.h): .hz data in buffers and files, over the pipelines of
// hzcalls.h.  Buffers become streams: a text to pack is copied into a file in
// memory (the frames' threads read it at offsets), packed data is read where
// it lies (fmemopen), and results are written through a stream of our own
// (fopencookie) straight into the vector or string returned.  Files are named
// outputs of files/atomicfile.h, committed only once the pipeline is done.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/ownedfile.h"
#include "files/atomicfile.h"
#include "huff/coding.h"
#include "huff/errors.h"
#include "huff/huff.h"
#include "huff/hzcalls.h"
#include "huff/paths.h"
#include "run/namecheck.h"

namespace huff::hz {

namespace {

using detail::HzWording;


// A write stream that appends to bytes; a failed allocation is a failed write
// with ENOMEM, which the pipeline's thrower takes as out of memory.  The
// writes of these streams say a failure with 0, never -1: stdio takes a
// negative count for bytes written, and its fwrite then reports the whole
// block written.
template <class Bytes>
ssize_t appendTo(void* cookie, const char* data, std::size_t size) {
  try {
    auto* bytes = static_cast<Bytes*>(cookie);
    bytes->insert(bytes->end(), data, data + size);
    return static_cast<ssize_t>(size);
  } catch (const std::exception&) {
    errno = ENOMEM;
    return 0;
  }
}

template <class Bytes>
std::FILE* appendingStream(Bytes* bytes) {
  const cookie_io_functions_t functions{nullptr, appendTo<Bytes>, nullptr, nullptr};
  std::FILE* stream = fopencookie(bytes, "wb", functions);
  if (stream == nullptr) throw std::bad_alloc();
  // The pipelines write large blocks: a buffer of the stream's own would only copy them.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

// Closes the stream, the result complete in bytes, or throws what its last
// write met.
void finish(OwnedFile* out) {
  const bool failed = std::ferror(out->get()) != 0;
  const bool closed = out->close();
  if (failed || !closed) throw std::bad_alloc();
}

// The copy of data in memory failed: out of memory, or the system's refusal.
[[noreturn]] void throwCopyFailed(const char* what) {
  if (errno == ENOMEM) throw std::bad_alloc();
  detail::throwHzSystem(HzWording{}, what);
}

template <class Bytes>
Bytes compressed(std::span<const std::uint8_t> data, const CompressOptions& options) {
  return detail::guarded([&] {
    const HzWording wording;
    const OwnedFile text(detail::hzMemoryFile(wording));
    const int fd = fileno(text.get());
    for (std::size_t done = 0; done < data.size();) {
      const ssize_t wrote = write(fd, data.data() + done, data.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) throwCopyFailed("no room in memory for the data: ");
      done += static_cast<std::size_t>(wrote);
    }
    if (lseek(fd, 0, SEEK_SET) != 0) throwCopyFailed("the data cannot be read again: ");
    Bytes packed;
    OwnedFile out(appendingStream(&packed));
    detail::HzPacker packer(options);
    packer.scan(text.get(), nullptr, wording);
    packer.pack(out.get(), wording);
    finish(&out);
    return packed;
  });
}

// A stream that reads packed where it lies.  fmemopen takes no empty buffer,
// so nothing is a byte of its own, read at once.
OwnedFile packedStream(std::span<const std::uint8_t> packed) {
  static const std::uint8_t nothing = 0;
  const bool empty = packed.empty();
  OwnedFile in(fmemopen(const_cast<std::uint8_t*>(empty ? &nothing : packed.data()), empty ? 1 : packed.size(), "rb"));
  if (in.get() == nullptr) throw std::bad_alloc();
  if (empty) std::fgetc(in.get());
  return in;
}

// No code is shorter than 1 bit, so packed data expands to at most 8 bytes a
// byte: a header that announces more is not believed before its bytes come.
std::uint64_t mostExpanded(std::span<const std::uint8_t> packed) { return std::uint64_t{8} * packed.size(); }

template <class Bytes>
Bytes decompressed(std::span<const std::uint8_t> packed, const DecompressOptions& options) {
  return detail::guarded([&] {
    const HzWording wording;
    Bytes data;
    const OwnedFile in = packedStream(packed);
    OwnedFile out(appendingStream(&data));
    detail::hzExpandStream(in.get(), out.get(), options, wording, [&](std::uint64_t length) {
      data.reserve(static_cast<std::size_t>(std::min(length, mostExpanded(packed))));
    });
    finish(&out);
    return data;
  });
}

// A write stream into a caller's span, which refuses a byte beyond its end.
struct SpanTarget {
  std::span<std::uint8_t> out;
  std::size_t used = 0;
  bool full = false;  // a write was refused for want of room
};

ssize_t writeInto(void* cookie, const char* data, std::size_t size) {
  auto* target = static_cast<SpanTarget*>(cookie);
  if (size > target->out.size() - target->used) {
    target->full = true;
    errno = ENOSPC;
    return 0;
  }
  std::memcpy(target->out.data() + target->used, data, size);
  target->used += size;
  return static_cast<ssize_t>(size);
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Closes an output that a pipeline wrote, or throws the write that failed:
// a close does not report a write that failed before it, so the stream's error
// flag is asked first.  prefix is the name it is said of, "NAME: ", or empty.
void closeWritten(OwnedFile* out, const std::string& prefix) {
  const bool failed = std::ferror(out->get()) != 0;
  const int writeError = errno;
  const bool closed = out->close();
  const int cause = failed ? writeError : errno;
  if (failed || !closed) detail::throwOutputFailed(prefix + "write failed: " + std::strerror(cause), cause);
}

// An output under its name, abandoned unless committed.
struct NamedOutput {
  AtomicOutput atomic;
  bool open = false;
  ~NamedOutput() {
    if (open) atomicOutputAbandon(&atomic);
  }
};

[[noreturn]] void throwSystemOf(const std::string& name, bool output = false) {
  const int error = errno;
  const std::string line = name + ": " + std::strerror(error);
  if (output) detail::throwOutputFailed(line, error);
  throw Error(ErrorCode::System, line, error);
}

// Runs code(input, output) on the named files: the names checked to be two
// files, the input opened, the output begun under a temporary and committed
// once code is done and the output's close has succeeded.
template <class Code>
void onFiles(const std::string& inputName, const std::string& outputName, Code code) {
  const char* input = fileName(inputName);
  const char* output = fileName(outputName);
  detail::guarded([&] {
    if (distinctFilesCheck("", output, input).failed()) {
      throw Error(ErrorCode::BadArgument, outputName + ": is the input itself; not overwritten");
    }
    const OwnedFile in(std::fopen(input, "rb"));
    if (in.get() == nullptr) throwSystemOf(inputName);
    struct stat status {};
    if (fstat(fileno(in.get()), &status) != 0) throwSystemOf(inputName);
    if (S_ISDIR(status.st_mode)) {
      errno = EISDIR;
      throwSystemOf(inputName);
    }
    NamedOutput named;
    if (atomicOutputBegin(&named.atomic, output, OutputRules{}) != 1) throwSystemOf(outputName, true);
    named.open = true;
    OwnedFile out(atomicOutputStream(&named.atomic));
    if (out.get() == nullptr) throwSystemOf(outputName, true);
    const HzWording wording{.buffer = false, .inputName = inputName, .outputName = outputName};
    code(in.get(), out.get(), S_ISREG(status.st_mode), wording);
    closeWritten(&out, outputName + ": ");
    named.open = false;
    if (atomicOutputCommit(&named.atomic) != 1) throwSystemOf(outputName, true);
  });
}

}  // namespace

std::vector<std::uint8_t> compress(std::span<const std::uint8_t> data, const CompressOptions& options) {
  return compressed<std::vector<std::uint8_t>>(data, options);
}

std::vector<std::uint8_t> compress(std::string_view data, const CompressOptions& options) {
  return compressed<std::vector<std::uint8_t>>(bytesOf(data), options);
}

std::vector<std::uint8_t> decompress(std::span<const std::uint8_t> packed, const DecompressOptions& options) {
  return decompressed<std::vector<std::uint8_t>>(packed, options);
}

std::vector<std::uint8_t> decompress(std::string_view packed, const DecompressOptions& options) {
  return decompressed<std::vector<std::uint8_t>>(bytesOf(packed), options);
}

std::string decompressString(std::span<const std::uint8_t> packed, const DecompressOptions& options) {
  return decompressed<std::string>(packed, options);
}

std::string decompressString(std::string_view packed, const DecompressOptions& options) {
  return decompressed<std::string>(bytesOf(packed), options);
}

std::size_t decompressTo(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out,
                         const DecompressOptions& options) {
  return detail::guarded([&] {
    const HzWording wording;
    SpanTarget target{out};
    const OwnedFile in = packedStream(packed);
    const cookie_io_functions_t functions{nullptr, writeInto, nullptr, nullptr};
    OwnedFile stream(fopencookie(&target, "wb", functions));
    if (stream.get() == nullptr) throw std::bad_alloc();
    std::setvbuf(stream.get(), nullptr, _IONBF, 0);
    // The header announces the first member's length alone: the texts of
    // members after it may still overrun the room, and that is the room's
    // fault, not the system's.
    try {
      detail::hzExpandStream(in.get(), stream.get(), options, wording, [&](std::uint64_t length) {
        if (length > out.size()) detail::throwOutputFull();
      });
    } catch (const Error&) {
      if (target.full) detail::throwOutputFull();
      throw;
    }
    if (target.full) detail::throwOutputFull();
    finish(&stream);
    return target.used;
  });
}

std::size_t decompressTo(std::string_view packed, std::span<std::uint8_t> out, const DecompressOptions& options) {
  return decompressTo(bytesOf(packed), out, options);
}

std::uint64_t decompressedSize(std::span<const std::uint8_t> packed) {
  return detail::guarded([&] {
    const OwnedFile in = packedStream(packed);
    return detail::hzAnnouncedLength(in.get(), HzWording{});
  });
}

std::uint64_t decompressedSize(std::string_view packed) { return decompressedSize(bytesOf(packed)); }

std::vector<Member> members(std::span<const std::uint8_t> packed, const DecompressOptions& options) {
  return detail::guarded([&] {
    const OwnedFile in = packedStream(packed);
    std::vector<Member> found;
    detail::hzListStream(in.get(), options, HzWording{}, [&](const Member& member) { found.push_back(member); });
    return found;
  });
}

void compressFile(const std::string& input, const std::string& output, const CompressOptions& options) {
  onFiles(input, output, [&](std::FILE* text, std::FILE* out, bool regular, const HzWording& wording) {
    const OwnedFile spool(regular ? nullptr : detail::hzSpoolFile(wording));
    detail::HzPacker packer(options);
    packer.scan(text, spool.get(), wording);
    packer.pack(out, wording);
  });
}

void decompressFile(const std::string& input, const std::string& output, const DecompressOptions& options) {
  onFiles(input, output, [&](std::FILE* packed, std::FILE* out, bool, const HzWording& wording) {
    detail::hzExpandStream(packed, out, options, wording);
  });
}

std::uint32_t treeId(const Tree& tree) noexcept { return detail::hzTreeIdOf(tree); }

namespace {

// The descriptors' failures are worded as huffz words them, without names.
const HzWording descriptorWording{.buffer = false, .inputName = {}, .outputName = {}};

// A stream of its own over a copy of the caller's descriptor: closing it
// leaves the caller's open, and it reads and writes where the caller's stands.
OwnedFile streamOver(int fd, const char* mode, bool output) {
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) detail::throwHzSystem(descriptorWording, "", output);
  OwnedFile stream(fdopen(copy, mode));
  if (stream.get() == nullptr) {
    const int error = errno;
    close(copy);
    if (error == ENOMEM) throw std::bad_alloc();
    errno = error;
    detail::throwHzSystem(descriptorWording, "", output);
  }
  // The pipelines write and read large blocks: a buffer of the stream's own
  // would only copy them.
  if (output) std::setvbuf(stream.get(), nullptr, _IONBF, 0);
  return stream;
}

}  // namespace

struct Compressor::State {
  explicit State(const CompressOptions& options) : packer(options) {}
  detail::HzPacker packer;
  OwnedFile text;
  OwnedFile spool;
};

Compressor::Compressor(CompressOptions options)
    : state_(detail::guarded([&] { return std::make_unique<State>(options); })) {}
Compressor::~Compressor() = default;
Compressor::Compressor(Compressor&&) noexcept = default;
Compressor& Compressor::operator=(Compressor&&) noexcept = default;

// A Compressor moved from has no state; it refuses what it is asked.
static void checkState(const void* state) {
  if (state == nullptr) throw Error(ErrorCode::BadArgument, "the Compressor was moved from");
}

std::uint64_t Compressor::scan(int text) {
  checkState(state_.get());
  return detail::guarded([&] {
    state_->spool.reset();
    state_->text = streamOver(text, "rb", false);
    struct stat status {};
    if (fstat(text, &status) != 0) detail::throwHzSystem(descriptorWording, "");
    if (!S_ISREG(status.st_mode)) state_->spool = OwnedFile(detail::hzSpoolFile(descriptorWording));
    return state_->packer.scan(state_->text.get(), state_->spool.get(), descriptorWording);
  });
}

std::uint64_t Compressor::writeTo(int out) {
  checkState(state_.get());
  return detail::guarded([&] {
    // The packer knows whether a scan stands ready, and refuses without one.
    OwnedFile stream = streamOver(out, "wb", true);
    const std::uint64_t packed = state_->packer.pack(stream.get(), descriptorWording);
    closeWritten(&stream, "");
    state_->text.reset();
    state_->spool.reset();
    return packed;
  });
}

Sizes Compressor::compress(int text, int out) {
  Sizes sizes;
  sizes.text = scan(text);
  sizes.packed = writeTo(out);
  return sizes;
}

Decompressor::Decompressor(DecompressOptions options) : options_(std::move(options)) {}

std::uint64_t Decompressor::decompress(int packed, int out) const {
  return detail::guarded([&] {
    const OwnedFile in = streamOver(packed, "rb", false);
    OwnedFile stream = streamOver(out, "wb", true);
    const std::uint64_t length = detail::hzExpandStream(in.get(), stream.get(), options_, descriptorWording);
    closeWritten(&stream, "");
    return length;
  });
}

void Decompressor::list(int packed, const std::function<void(const Member&)>& each) const {
  detail::guarded([&] {
    const OwnedFile in = streamOver(packed, "rb", false);
    detail::hzListStream(in.get(), options_, descriptorWording, each);
  });
}

std::uint64_t Decompressor::check(int packed) const {
  return detail::guarded([&] {
    const OwnedFile in = streamOver(packed, "rb", false);
    return detail::hzExpandStream(in.get(), nullptr, options_, descriptorWording);
  });
}

}  // namespace huff::hz
