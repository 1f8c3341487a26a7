// The C interface (see huff_c.h) over the C++ face: every call runs the
// face's call inside one catch that turns a huff::Error into its code, so no
// exception ever crosses into C.  The objects are the face's own, held in the
// structs the header names.
#include "huff/huff_c.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

#include "huff/huff.h"
#include "huff/hzcalls.h"

// Checks C arguments, wraps raw pointers and sizes as spans, and hands the work to huff::Tree, the
// coding functions or the .hz pipelines. Calls that make a tree go through madeTree, which
// allocates the handle inside attempt. Other calls use attempt directly where the inner call may
// throw. The compressor and decompressor handles carry a packer or a crew from one call to the
// next, while a tree handle is only read once made. Each handle comes from new and must go back to
// its own free call.
struct huff_tree {
  huff::Tree tree;
};

struct huff_hz_compressor {
  explicit huff_hz_compressor(const huff::hz::CompressOptions& options) : packer(options) {}
  huff::detail::HzPacker packer;  // its crew started once, for every text
};

struct huff_hz_decompressor {
  // The same thread count goes to the options and to the crew, because huff_hz_decompress passes
  // both to the pipeline.
  explicit huff_hz_decompressor(unsigned threads) : options{.threads = threads}, crew(threads) {}
  huff::hz::DecompressOptions options;
  huff::WorkCrew crew;
};

namespace {

// The two enumerations are one list of values.
static_assert(HUFF_SHORT_INPUT == static_cast<int>(huff::ErrorCode::ShortInput));
// resultOf casts without looking, so a renumbered enumerator on either side must stop the build
// here. A code added to both enumerations needs its own line.
static_assert(HUFF_NO_CODE == static_cast<int>(huff::ErrorCode::NoCode));
static_assert(HUFF_BAD_TREE == static_cast<int>(huff::ErrorCode::BadTree));
static_assert(HUFF_BAD_INPUT == static_cast<int>(huff::ErrorCode::BadInput));
static_assert(HUFF_OUTPUT_FULL == static_cast<int>(huff::ErrorCode::OutputFull));
static_assert(HUFF_BAD_ARGUMENT == static_cast<int>(huff::ErrorCode::BadArgument));
static_assert(HUFF_SYSTEM == static_cast<int>(huff::ErrorCode::System));
static_assert(HUFF_OUT_OF_MEMORY == static_cast<int>(huff::ErrorCode::OutOfMemory));

// The cast relies on the assertions above: BadTree, for example, comes out as HUFF_BAD_TREE, which
// is 3.
huff_result resultOf(huff::ErrorCode code) { return static_cast<huff_result>(static_cast<int>(code)); }

// Runs call and gives HUFF_OK, or the code of what it threw; errno is the
// failure's own for HUFF_SYSTEM.
template <class Call>
huff_result attempt(Call&& call) noexcept {
  try {
    call();
    return HUFF_OK;
  } catch (const huff::Error& error) {
    // Only System carries an errno worth passing on; for other codes this function does not set
    // errno.
    if (error.code() == huff::ErrorCode::System) errno = error.systemError();
    return resultOf(error.code());
  } catch (const std::bad_alloc&) {
    return HUFF_OUT_OF_MEMORY;
  } catch (...) {
    // Any other exception shares this code, since huff_result has no value for an unknown failure.
    // Letting it out of a noexcept function would end the program.
    return HUFF_OUT_OF_MEMORY;
  }
}

// A buffer that may be NULL only when it is empty.
bool usable(const void* bytes, std::size_t size) { return bytes != nullptr || size == 0; }

// A NULL pointer always yields an empty span, whatever the size. Callers test usable first, so
// NULL with a nonzero size is refused rather than quietly read as empty.
std::span<const std::uint8_t> bytesOf(const void* bytes, std::size_t size) {
  return {static_cast<const std::uint8_t*>(bytes), bytes == nullptr ? 0 : size};
}

std::span<std::uint8_t> roomOf(void* bytes, std::size_t size) {
  return {static_cast<std::uint8_t*>(bytes), bytes == nullptr ? 0 : size};
}

// A new huff_tree of what make returns.
template <class Make>
huff_result madeTree(huff_tree** tree, Make&& make) noexcept {
  if (tree == nullptr) return HUFF_BAD_ARGUMENT;
  // The assignment comes last: if make or the allocation throws, *tree keeps its old value, and
  // the language releases memory already obtained for the handle.
  return attempt([&] { *tree = new huff_tree{make()}; });
}

// A limit of 0 means no limit was asked for and picks the overload without options. Other values,
// negative ones included, are passed on for fromCounts to judge.
huff::Tree fitted(const std::array<std::uint64_t, 256>& counts, int maxCodeLength) {
  if (maxCodeLength == 0) return huff::Tree::fromCounts(counts);
  return huff::Tree::fromCounts(counts, huff::TreeOptions{.maxCodeLength = maxCodeLength});
}

}  // namespace

extern "C" {

const char* huff_result_name(huff_result result) {
  // There is no default case, so a compiler can warn when an enumerator lacks a name. C callers
  // may pass any integer, and unlisted ones reach the return below the switch. The strings are
  // static and must not be freed.
  switch (result) {
    case HUFF_OK: return "HUFF_OK";
    case HUFF_SHORT_INPUT: return "HUFF_SHORT_INPUT";
    case HUFF_NO_CODE: return "HUFF_NO_CODE";
    case HUFF_BAD_TREE: return "HUFF_BAD_TREE";
    case HUFF_BAD_INPUT: return "HUFF_BAD_INPUT";
    case HUFF_OUTPUT_FULL: return "HUFF_OUTPUT_FULL";
    case HUFF_BAD_ARGUMENT: return "HUFF_BAD_ARGUMENT";
    case HUFF_SYSTEM: return "HUFF_SYSTEM";
    case HUFF_OUT_OF_MEMORY: return "HUFF_OUT_OF_MEMORY";
  }
  return "HUFF_UNKNOWN";
}

huff_tree* huff_tree_builtin(void) {
  // There is no result code to return here, so NULL is the only sign of failure; it survives
  // because madeTree assigns only on success.
  huff_tree* tree = nullptr;
  (void)madeTree(&tree, [] { return huff::Tree::builtin(); });
  return tree;
}

huff_result huff_tree_from_text(const void* text, size_t text_size, int max_code_length, huff_tree** tree) {
  if (!usable(text, text_size)) return HUFF_BAD_ARGUMENT;
  return madeTree(tree, [&] {
    const std::span<const std::uint8_t> bytes = bytesOf(text, text_size);
    // The same choice as in fitted, made here because fromText does the counting itself.
    if (max_code_length == 0) return huff::Tree::fromText(bytes);
    return huff::Tree::fromText(bytes, huff::TreeOptions{.maxCodeLength = max_code_length});
  });
}

huff_result huff_tree_from_counts(const uint64_t counts[256], int max_code_length, huff_tree** tree) {
  if (counts == nullptr) return HUFF_BAD_ARGUMENT;
  return madeTree(tree, [&] {
    std::array<std::uint64_t, 256> all{};
    // The size is taken from the array, 256 * 8 = 2048 bytes; counts is really a pointer, so its
    // own sizeof would be the size of a pointer.
    std::memcpy(all.data(), counts, sizeof all);
    return fitted(all, max_code_length);
  });
}

huff_result huff_tree_from_image(const void* image, size_t image_size, huff_tree** tree) {
  if (!usable(image, image_size)) return HUFF_BAD_ARGUMENT;
  return madeTree(tree, [&] { return huff::Tree::fromImage(bytesOf(image, image_size)); });
}

huff_result huff_tree_load(const char* path, huff_tree** tree) {
  if (path == nullptr) return HUFF_BAD_ARGUMENT;
  return madeTree(tree, [&] { return huff::Tree::load(path); });
}

huff_result huff_tree_from_code_lengths(const uint8_t lengths[256], huff_tree** tree) {
  if (lengths == nullptr) return HUFF_BAD_ARGUMENT;
  // The parameter carries no length, so the caller must supply all 256 entries.
  return madeTree(tree, [&] { return huff::Tree::fromCodeLengths(std::span<const std::uint8_t>(lengths, 256)); });
}

void huff_tree_free(huff_tree* tree) { delete tree; }

huff_result huff_tree_image(const huff_tree* tree, void* image, size_t image_capacity) {
  if (tree == nullptr || image == nullptr) return HUFF_BAD_ARGUMENT;
  // Tested before the image is built, so a room of 2565 bytes is refused with nothing written.
  if (image_capacity < HUFF_TREE_IMAGE_BYTES) return HUFF_OUTPUT_FULL;
  return attempt([&] {
    const std::vector<std::uint8_t> bytes = tree->tree.image();
    // The length copied is the vector's, while the check above used the constant: image() must
    // keep returning exactly HUFF_TREE_IMAGE_BYTES bytes.
    std::memcpy(image, bytes.data(), bytes.size());
  });
}

huff_result huff_tree_save(const huff_tree* tree, const char* path) {
  if (tree == nullptr || path == nullptr) return HUFF_BAD_ARGUMENT;
  return attempt([&] { tree->tree.save(path); });
}

huff_result huff_tree_code_lengths(const huff_tree* tree, uint8_t lengths[256]) {
  if (tree == nullptr || lengths == nullptr) return HUFF_BAD_ARGUMENT;
  const std::optional<std::array<std::uint8_t, 256>> canonical = tree->tree.codeLengths();
  // An empty optional means the tree is not canonical; lengths is left untouched.
  if (!canonical) return HUFF_BAD_TREE;
  std::memcpy(lengths, canonical->data(), canonical->size());
  return HUFF_OK;
}

huff_result huff_tree_code(const huff_tree* tree, unsigned char byte, char* code, size_t code_capacity) {
  if (tree == nullptr || code == nullptr) return HUFF_BAD_ARGUMENT;
  return attempt([&] {
    const std::string bits = tree->tree.code(byte);
    // Equality is refused too, because the NUL needs a byte: "0101" has 4 characters and needs a
    // room of 5. Even an empty code needs 1. The throw is caught by attempt and becomes
    // HUFF_OUTPUT_FULL.
    if (bits.size() >= code_capacity) throw huff::Error(huff::ErrorCode::OutputFull, "no room for the code");
    std::memcpy(code, bits.c_str(), bits.size() + 1);
  });
}

size_t huff_encode_bound(const huff_tree* tree, size_t text_size) {
  return tree == nullptr ? 0 : huff::encodedSizeBound(text_size, tree->tree);
}

size_t huff_decode_bound(const huff_tree* tree, size_t packed_size) {
  return tree == nullptr ? 0 : huff::decodedSizeBound(packed_size, tree->tree);
}

huff_result huff_encode(const huff_tree* tree, const void* text, size_t text_size, void* out, size_t out_capacity,
                        size_t* out_size) {
  if (tree == nullptr || !usable(text, text_size) || !usable(out, out_capacity) || out_size == nullptr) {
    return HUFF_BAD_ARGUMENT;
  }
  // *out_size is assigned only after encodeTo returns, so a failure leaves it as it was.
  return attempt(
      [&] { *out_size = huff::encodeTo(bytesOf(text, text_size), tree->tree, roomOf(out, out_capacity)); });
}

huff_result huff_decode(const huff_tree* tree, const void* packed, size_t packed_size, void* out, size_t out_capacity,
                        size_t* out_size) {
  if (tree == nullptr || !usable(packed, packed_size) || !usable(out, out_capacity) || out_size == nullptr) {
    return HUFF_BAD_ARGUMENT;
  }
  return attempt(
      [&] { *out_size = huff::decodeTo(bytesOf(packed, packed_size), tree->tree, roomOf(out, out_capacity)); });
}

huff_hz_compressor* huff_hz_compressor_new(int level, unsigned threads) {
  // A bad level gives the same NULL as a lack of memory, so a caller who must tell them apart
  // checks the level first.
  if (level < huff::hz::LEVEL_FASTEST || level > huff::hz::LEVEL_SMALLEST) return nullptr;
  huff_hz_compressor* compressor = nullptr;
  (void)attempt([&] {
    compressor = new huff_hz_compressor(huff::hz::CompressOptions{.threads = threads, .level = level});
  });
  return compressor;
}

void huff_hz_compressor_free(huff_hz_compressor* compressor) { delete compressor; }

// No options are needed: the bound depends on a given tree and on the value transform, and a
// compressor handle sets only threads and level.
size_t huff_hz_compress_bound(size_t text_size) { return huff::hz::compressedSizeBound(text_size); }

huff_result huff_hz_compress(huff_hz_compressor* compressor, const void* text, size_t text_size, void* out,
                             size_t out_capacity, size_t* out_size) {
  if (compressor == nullptr || !usable(text, text_size) || !usable(out, out_capacity) || out_size == nullptr) {
    return HUFF_BAD_ARGUMENT;
  }
  // Uses the handle's packer, where hz::compressTo would build a new one for each call. The text
  // is scanned first and packed afterwards, so it must not change until the call returns.
  return attempt([&] {
    *out_size = huff::detail::hzCompressInto(&compressor->packer, bytesOf(text, text_size), roomOf(out, out_capacity));
  });
}

huff_hz_decompressor* huff_hz_decompressor_new(unsigned threads) {
  huff_hz_decompressor* decompressor = nullptr;
  (void)attempt([&] { decompressor = new huff_hz_decompressor(threads); });
  return decompressor;
}

void huff_hz_decompressor_free(huff_hz_decompressor* decompressor) { delete decompressor; }

huff_result huff_hz_decompressed_size(const void* packed, size_t packed_size, unsigned long long* text_size) {
  if (!usable(packed, packed_size) || text_size == nullptr) return HUFF_BAD_ARGUMENT;
  // unsigned long long has at least 64 bits, so a length beyond a 32-bit size_t still arrives
  // whole.
  return attempt([&] { *text_size = huff::hz::decompressedSize(bytesOf(packed, packed_size)); });
}

huff_result huff_hz_decompress(huff_hz_decompressor* decompressor, const void* packed, size_t packed_size, void* out,
                               size_t out_capacity, size_t* out_size) {
  if (decompressor == nullptr || !usable(packed, packed_size) || !usable(out, out_capacity) || out_size == nullptr) {
    return HUFF_BAD_ARGUMENT;
  }
  // Passing the crew lets its threads serve call after call. If the first member announces 1000
  // bytes and the room is 999, the call stops before expanding; a later member can overrun only as
  // the room fills, so out may then hold part of the text.
  return attempt([&] {
    *out_size = huff::detail::hzDecompressInto(bytesOf(packed, packed_size), roomOf(out, out_capacity),
                                               decompressor->options, &decompressor->crew);
  });
}

}  // extern "C"
