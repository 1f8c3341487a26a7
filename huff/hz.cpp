// huff::hz (see huff.h): .hz data in buffers, files and descriptors, over the
// pipelines of hzcalls.h.  Buffers are read and written where they lie: a
// text to pack is read at its offsets by the frames' threads, packed data is
// read in place, and results are written straight into the vector, string or
// span returned, which grows as the pipeline writes (MemoryOutput).  Files
// are named outputs of files/atomicfile.h, committed only once the pipeline
// is done.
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
#include "files/growingoutput.h"
#include "messages/facewords.h"
#include "run/namecheck.h"

namespace huff::hz {

namespace {

using detail::HzWording;

// A caller's room, which refuses a byte beyond its end.
class FixedOutput final : public MemoryOutput {
 public:
  explicit FixedOutput(std::span<std::uint8_t> out) : out_(out) {}
  std::span<std::uint8_t> room(std::size_t used, std::size_t /*least*/, std::size_t most) override {
    return used < out_.size() ? out_.subspan(used, std::min(most, out_.size() - used)) : std::span<std::uint8_t>();
  }
  void finish(std::size_t used) override { used_ = used; }
  std::size_t used() const { return used_; }

 private:
  std::span<std::uint8_t> out_;
  std::size_t used_ = 0;
};

template <class Bytes>
Bytes compressed(std::span<const std::uint8_t> data, const CompressOptions& options) {
  return detail::guarded([&] {
    const HzWording wording;
    Bytes packed;
    GrowingOutput<Bytes> out(&packed);
    detail::HzPacker packer(options);
    packer.scan(TextSource::ofMemory(data), 0, wording);
    packer.pack(&out, wording);
    return packed;
  });
}

// No code is shorter than 1 bit, so packed data expands to at most 8 bytes a
// byte: a header that announces more is not believed before its bytes come.
std::uint64_t mostExpanded(std::span<const std::uint8_t> packed) { return std::uint64_t{8} * packed.size(); }

template <class Bytes>
Bytes decompressed(std::span<const std::uint8_t> packed, const DecompressOptions& options) {
  return detail::guarded([&] {
    const HzWording wording;
    Bytes data;
    GrowingOutput<Bytes> out(&data);
    const OutputTarget target(&out);
    HzInput in(packed);
    detail::hzExpandStream(&in, &target, options, wording, [&](std::uint64_t length) {
      out.reserve(static_cast<std::size_t>(std::min(length, mostExpanded(packed))));
    });
    return data;
  });
}

// Closes an output that a pipeline wrote, or throws the write that failed:
// a close does not report a write that failed before it, so the stream's error
// flag is asked first.  prefix is the name it is said of, "NAME: ", or empty.
void closeWritten(OwnedFile* out, const std::string& prefix) {
  const bool failed = std::ferror(out->get()) != 0;
  const int writeError = errno;
  const bool closed = out->close();
  const int cause = failed ? writeError : errno;
  if (failed || !closed) detail::throwOutputFailed(systemFailureWords(prefix + "write failed: ", cause), cause);
}

[[noreturn]] void throwSystemOf(const std::string& name, bool output = false) {
  const int error = errno;
  const std::string line = systemFailureWords(name + ": ", error);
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
      throw Error(ErrorCode::BadArgument, inputAsOutputWords(outputName));
    }
    const OwnedFile in(std::fopen(input, "rb"));
    if (in.get() == nullptr) throwSystemOf(inputName);
    struct stat status {};
    if (fstat(fileno(in.get()), &status) != 0) throwSystemOf(inputName);
    if (S_ISDIR(status.st_mode)) {
      errno = EISDIR;
      throwSystemOf(inputName);
    }
    AtomicOutputGuard named;
    if (named.begin(output) != 1) throwSystemOf(outputName, true);
    OwnedFile out(atomicOutputStream(named.get()));
    if (out.get() == nullptr) throwSystemOf(outputName, true);
    const HzWording wording{.buffer = false, .inputName = inputName, .outputName = outputName};
    code(in.get(), out.get(), S_ISREG(status.st_mode), wording);
    closeWritten(&out, outputName + ": ");
    if (named.commit() != 1) throwSystemOf(outputName, true);
  });
}

}  // namespace

std::vector<std::uint8_t> compress(std::span<const std::uint8_t> data, const CompressOptions& options) {
  return compressed<std::vector<std::uint8_t>>(data, options);
}

std::vector<std::uint8_t> compress(std::string_view data, const CompressOptions& options) {
  return compressed<std::vector<std::uint8_t>>(detail::bytesOf(data), options);
}

std::vector<std::uint8_t> decompress(std::span<const std::uint8_t> packed, const DecompressOptions& options) {
  return decompressed<std::vector<std::uint8_t>>(packed, options);
}

std::vector<std::uint8_t> decompress(std::string_view packed, const DecompressOptions& options) {
  return decompressed<std::vector<std::uint8_t>>(detail::bytesOf(packed), options);
}

std::string decompressString(std::span<const std::uint8_t> packed, const DecompressOptions& options) {
  return decompressed<std::string>(packed, options);
}

std::string decompressString(std::string_view packed, const DecompressOptions& options) {
  return decompressed<std::string>(detail::bytesOf(packed), options);
}

std::size_t decompressTo(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out,
                         const DecompressOptions& options) {
  return detail::guarded([&] {
    FixedOutput room(out);
    const OutputTarget target(&room);
    HzInput in(packed);
    // The header announces the first member's length alone: the texts of
    // members after it may still overrun the room, and that is the room's
    // fault, not the system's.  Memory refuses no write but for want of room.
    try {
      detail::hzExpandStream(&in, &target, options, HzWording{}, [&](std::uint64_t length) {
        if (length > out.size()) detail::throwOutputFull();
      });
    } catch (const Error& error) {
      if (error.outputFailed()) detail::throwOutputFull();
      throw;
    }
    return room.used();
  });
}

std::size_t decompressTo(std::string_view packed, std::span<std::uint8_t> out, const DecompressOptions& options) {
  return decompressTo(detail::bytesOf(packed), out, options);
}

std::uint64_t decompressedSize(std::span<const std::uint8_t> packed) {
  return detail::guarded([&] {
    HzInput in(packed);
    return detail::hzAnnouncedLength(&in, HzWording{});
  });
}

std::uint64_t decompressedSize(std::string_view packed) { return decompressedSize(detail::bytesOf(packed)); }

std::vector<Member> members(std::span<const std::uint8_t> packed, const DecompressOptions& options) {
  return detail::guarded([&] {
    HzInput in(packed);
    std::vector<Member> found;
    detail::hzListStream(&in, options, HzWording{}, [&](const Member& member) { found.push_back(member); });
    return found;
  });
}

void compressFile(const std::string& input, const std::string& output, const CompressOptions& options) {
  onFiles(input, output, [&](std::FILE* text, std::FILE* out, bool regular, const HzWording& wording) {
    detail::HzPacker packer(options);
    if (!regular) {
      packer.packStream(fileno(text), out, wording);
      return;
    }
    packer.scan(TextSource::ofFile(fileno(text)), 0, wording);
    packer.pack(out, wording);
  });
}

void decompressFile(const std::string& input, const std::string& output, const DecompressOptions& options) {
  onFiles(input, output, [&](std::FILE* packed, std::FILE* out, bool, const HzWording& wording) {
    HzInput in(packed);
    const OutputTarget target(out);
    detail::hzExpandStream(&in, &target, options, wording);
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
  bool stream = false;  // text is read once, as writeTo packs it
  std::uint64_t streamLength = 0;  // of the stream writeTo packed last
};

Compressor::Compressor(CompressOptions options)
    : state_(detail::guarded([&] { return std::make_unique<State>(options); })) {}
Compressor::~Compressor() = default;
Compressor::Compressor(Compressor&&) noexcept = default;
Compressor& Compressor::operator=(Compressor&&) noexcept = default;

namespace {

// A Compressor moved from has no state; it refuses what it is asked.
void checkState(const void* state) {
  if (state == nullptr) throw Error(ErrorCode::BadArgument, movedFromWords());
}

}  // namespace

std::uint64_t Compressor::scan(int text) {
  checkState(state_.get());
  return detail::guarded([&] {
    state_->stream = false;
    state_->text = streamOver(text, "rb", false);
    struct stat status {};
    if (fstat(text, &status) != 0) detail::throwHzSystem(descriptorWording, "");
    if (S_ISREG(status.st_mode)) {
      // A regular text may stand past its start (a standard input read in
      // part): it is read from where it stands.
      const off_t start = lseek(text, 0, SEEK_CUR);
      if (start < 0) detail::throwHzSystem(descriptorWording, "");
      const TextSource source = TextSource::ofFile(fileno(state_->text.get()));
      return state_->packer.scan(source, static_cast<std::uint64_t>(start), descriptorWording);
    }
    // Read once, by writeTo, as it packs it.
    state_->stream = true;
    return std::uint64_t{0};
  });
}

std::uint64_t Compressor::writeTo(int out) {
  checkState(state_.get());
  return detail::guarded([&] {
    // The packer knows whether a scan stands ready, and refuses without one.
    OwnedFile stream = streamOver(out, "wb", true);
    std::uint64_t packed = 0;
    if (state_->stream) {
      state_->stream = false;
      const Sizes sizes = state_->packer.packStream(fileno(state_->text.get()), stream.get(), descriptorWording);
      state_->streamLength = sizes.text;
      packed = sizes.packed;
    } else {
      packed = state_->packer.pack(stream.get(), descriptorWording);
    }
    closeWritten(&stream, "");
    state_->text.reset();
    return packed;
  });
}

Sizes Compressor::compress(int text, int out) {
  Sizes sizes;
  sizes.text = scan(text);
  const bool stream = state_->stream;
  sizes.packed = writeTo(out);
  if (stream) sizes.text = state_->streamLength;
  return sizes;
}

Decompressor::Decompressor(DecompressOptions options) : options_(std::move(options)) {}

std::uint64_t Decompressor::decompress(int packed, int out) const {
  return detail::guarded([&] {
    const OwnedFile in = streamOver(packed, "rb", false);
    OwnedFile stream = streamOver(out, "wb", true);
    HzInput input(in.get());
    const OutputTarget target(stream.get());
    const std::uint64_t length = detail::hzExpandStream(&input, &target, options_, descriptorWording);
    closeWritten(&stream, "");
    return length;
  });
}

void Decompressor::list(int packed, const std::function<void(const Member&)>& each) const {
  detail::guarded([&] {
    const OwnedFile in = streamOver(packed, "rb", false);
    HzInput input(in.get());
    detail::hzListStream(&input, options_, descriptorWording, each);
  });
}

std::uint64_t Decompressor::check(int packed) const {
  return detail::guarded([&] {
    const OwnedFile in = streamOver(packed, "rb", false);
    HzInput input(in.get());
    return detail::hzExpandStream(&input, nullptr, options_, descriptorWording);
  });
}

}  // namespace huff::hz

namespace huff::hz {

// A Reader's file and its index; the index reads the file at offsets.
struct Reader::State {
  OwnedFile file;  // the Reader's own descriptor, or none for memory
  std::unique_ptr<HzSeekIndex> index;
  ReaderOptions options;
};

namespace {

void checkReader(const void* state) {
  if (state == nullptr) throw Error(ErrorCode::BadArgument, movedFromReaderWords());
}

}  // namespace

Reader::Reader(int fd, ReaderOptions options)
    : state_(detail::guarded([&] {
        auto state = std::make_unique<State>();
        state->options = std::move(options);
        state->file = streamOver(fd, "rb", false);
        const int own = fileno(state->file.get());
        struct stat status {};
        if (fstat(own, &status) != 0) detail::throwHzSystem(descriptorWording, "");
        if (!S_ISREG(status.st_mode)) {
          errno = ESPIPE;
          detail::throwHzSystem(descriptorWording, "");
        }
        state->index = detail::hzOpenIndex(TextSource::ofFile(own), static_cast<std::uint64_t>(status.st_size),
                                           state->options, descriptorWording);
        return state;
      })) {}

Reader::Reader(std::span<const std::uint8_t> packed, ReaderOptions options)
    : state_(detail::guarded([&] {
        auto state = std::make_unique<State>();
        state->options = std::move(options);
        state->index = detail::hzOpenIndex(TextSource::ofMemory(packed), packed.size(), state->options, HzWording{});
        return state;
      })) {}

Reader::~Reader() = default;
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;

std::uint64_t Reader::size() const {
  checkReader(state_.get());
  return state_->index->textBytes();
}

bool Reader::indexed() const {
  checkReader(state_.get());
  return state_->index->fromTable();
}

std::size_t Reader::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  checkReader(state_.get());
  return detail::guarded([&] {
    const HzWording wording{.buffer = state_->file.get() == nullptr, .inputName = {}, .outputName = {}};
    return detail::hzReadIndexed(*state_->index, offset, out, state_->options, wording);
  });
}

std::size_t Reader::read(std::uint64_t offset, std::span<char> out) const {
  return read(offset, std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size()));
}

}  // namespace huff::hz
