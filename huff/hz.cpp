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
#include <limits>
#include <new>
#include <utility>

#include "common/ownedfile.h"
#include "common/textsource.h"
#include "files/atomicfile.h"
#include "files/blockwriter.h"
#include "files/growingoutput.h"
#include "huff/coding.h"
#include "huff/errors.h"
#include "huff/huff.h"
#include "huff/hzcalls.h"
#include "huff/paths.h"
#include "hz/input.h"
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

// Runs write(target) into out, and returns the bytes written: memory refuses
// no write but for want of room, which is the room's fault, not the
// system's, whatever the pipeline made of it.
template <class Write>
std::size_t writtenInto(std::span<std::uint8_t> out, Write write) {
  FixedOutput room(out);
  try {
    write(OutputTarget(&room));
  } catch (const Error& error) {
    if (error.outputFailed()) detail::throwOutputFull();
    throw;
  }
  return room.used();
}

// Packed text takes about its text's size or less.  From a MiB on, that much
// is reserved before packing, so that the result is written once rather than
// copied at every doubling of its vector (a third of the time of packing
// 100 MB); below, a short message keeps no room it does not use.
constexpr std::uint64_t reservedFrom = std::uint64_t{1} << 20;

std::size_t likelyPackedSize(std::uint64_t textSize) {
  return static_cast<std::size_t>(textSize + textSize / 64 + 65536);
}

template <class Bytes>
Bytes compressed(std::span<const std::uint8_t> data, const CompressOptions& options) {
  return detail::guarded([&] {
    const HzWording wording;
    Bytes packed;
    GrowingOutput<Bytes> out(&packed);
    detail::HzPacker packer(options);
    const std::uint64_t length = packer.scan(TextSource::ofMemory(data), 0, wording);
    if (length >= reservedFrom) out.reserve(likelyPackedSize(length));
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
    if (distinctFilesCheck("", output, input, FilesUse::Compress).failed()) {
      throw Error(ErrorCode::BadArgument, inputAsOutputWords(outputName));
    }
    const OwnedFile in(std::fopen(input, "rb"));
    if (!in) throwSystemOf(inputName);
    struct stat status {};
    if (fstat(fileno(in.get()), &status) != 0) throwSystemOf(inputName);
    if (S_ISDIR(status.st_mode)) {
      errno = EISDIR;
      throwSystemOf(inputName);
    }
    AtomicOutputGuard named;
    if (named.begin(output) != 1) throwSystemOf(outputName, true);
    OwnedFile out(atomicOutputStream(named.get()));
    if (!out) throwSystemOf(outputName, true);
    const HzWording wording{.buffer = false, .inputName = inputName, .outputName = outputName};
    code(in.get(), out.get(), S_ISREG(status.st_mode), wording);
    closeWritten(&out, outputName + ": ");
    if (named.commit() != 1) throwSystemOf(outputName, true);
  });
}

}  // namespace

}  // namespace huff::hz

namespace huff::detail {

std::size_t hzCompressInto(HzPacker* packer, std::span<const std::uint8_t> data, std::span<std::uint8_t> out) {
  return hz::writtenInto(out, [&](const OutputTarget& target) {
    const HzWording wording;
    packer->scan(TextSource::ofMemory(data), 0, wording);
    packer->pack(target, wording);
  });
}

std::size_t hzDecompressInto(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out,
                             const hz::DecompressOptions& options, WorkCrew* crew) {
  HzInput in(packed);
  // The header announces the first member's length alone: the texts of
  // members after it may still overrun the room, as it fills.
  return hz::writtenInto(out, [&](const OutputTarget& target) {
    hzExpandStream(
        &in, &target, options, HzWording{},
        [&](std::uint64_t length) {
          if (length > out.size()) throwOutputFull();
        },
        crew);
  });
}

}  // namespace huff::detail

namespace huff::hz {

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

std::size_t compressTo(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                       const CompressOptions& options) {
  return detail::guarded([&] {
    detail::HzPacker packer(options);
    return detail::hzCompressInto(&packer, data, out);
  });
}

std::size_t compressTo(std::string_view data, std::span<std::uint8_t> out, const CompressOptions& options) {
  return compressTo(detail::bytesOf(data), out, options);
}

std::size_t compressedSizeBound(std::size_t textSize, const CompressOptions& options) noexcept {
  try {
    const bool given = options.trees == Trees::Given && options.tree;
    return detail::hzPackedSizeBound(textSize, given ? *options.tree : Tree::builtin(),
                                     options.transform.type != ValueType::Auto);
  } catch (...) {
    // The built-in tree's tables could not be made: no bound is known.
    return std::numeric_limits<std::size_t>::max();
  }
}

std::size_t decompressTo(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out,
                         const DecompressOptions& options) {
  return detail::guarded([&] { return detail::hzDecompressInto(packed, out, options, nullptr); });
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
  if (!stream) {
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
  bool stream = false;             // text is read once, as writeTo packs it
  std::uint64_t streamLength = 0;  // of the stream writeTo packed last
};

Compressor::Compressor(CompressOptions options)
    : state_(detail::guarded([&] { return std::make_unique<State>(options); })) {}
Compressor::~Compressor() = default;
Compressor::Compressor(Compressor&&) noexcept = default;
Compressor& Compressor::operator=(Compressor&&) noexcept = default;

namespace {

// An object moved from has no state; it refuses what it is asked.
void checkState(const void* state, const char* object) {
  if (state == nullptr) throw Error(ErrorCode::BadArgument, movedFromWords(object));
}

}  // namespace

std::uint64_t Compressor::scan(int text) {
  checkState(state_.get(), "Compressor");
  return detail::guarded([&] {
    state_->stream = false;
    state_->text.reset();
    // A scan that fails lets go of the copy of the caller's descriptor,
    // which would keep a pipe open after the caller closed it.
    try {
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
    } catch (...) {
      state_->text.reset();
      throw;
    }
  });
}

std::uint64_t Compressor::writeTo(int out) {
  checkState(state_.get(), "Compressor");
  return detail::guarded([&] {
    // The packer knows whether a scan stands ready, and refuses without one.
    // The text is let go of whatever comes of it: it is read only once.
    const bool streamed = std::exchange(state_->stream, false);
    try {
      OwnedFile stream = streamOver(out, "wb", true);
      std::uint64_t packed = 0;
      if (streamed) {
        const Sizes sizes = state_->packer.packStream(fileno(state_->text.get()), stream.get(), descriptorWording);
        state_->streamLength = sizes.text;
        packed = sizes.packed;
      } else {
        packed = state_->packer.pack(stream.get(), descriptorWording);
      }
      closeWritten(&stream, "");
      state_->text.reset();
      return packed;
    } catch (...) {
      state_->text.reset();
      throw;
    }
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

struct Decompressor::State {
  explicit State(DecompressOptions given) : options(std::move(given)), crew(options.threads) {}
  DecompressOptions options;
  WorkCrew crew;  // its threads start with the first batch of frames that pays for them
};

Decompressor::Decompressor(DecompressOptions options)
    : state_(detail::guarded([&] { return std::make_unique<State>(std::move(options)); })) {}
Decompressor::~Decompressor() = default;
Decompressor::Decompressor(Decompressor&&) noexcept = default;
Decompressor& Decompressor::operator=(Decompressor&&) noexcept = default;

std::uint64_t Decompressor::decompress(int packed, int out) const {
  checkState(state_.get(), "Decompressor");
  return detail::guarded([&] {
    const OwnedFile in = streamOver(packed, "rb", false);
    OwnedFile stream = streamOver(out, "wb", true);
    HzInput input(in.get());
    const OutputTarget target(stream.get());
    const std::uint64_t length =
        detail::hzExpandStream(&input, &target, state_->options, descriptorWording, {}, &state_->crew);
    closeWritten(&stream, "");
    return length;
  });
}

void Decompressor::list(int packed, const std::function<void(const Member&)>& each) const {
  checkState(state_.get(), "Decompressor");
  detail::guarded([&] {
    const OwnedFile in = streamOver(packed, "rb", false);
    HzInput input(in.get());
    detail::hzListStream(&input, state_->options, descriptorWording, each);
  });
}

std::uint64_t Decompressor::check(int packed) const {
  checkState(state_.get(), "Decompressor");
  return detail::guarded([&] {
    const OwnedFile in = streamOver(packed, "rb", false);
    HzInput input(in.get());
    return detail::hzExpandStream(&input, nullptr, state_->options, descriptorWording, {}, &state_->crew);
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
  if (state == nullptr) throw Error(ErrorCode::BadArgument, movedFromWords("Reader"));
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
