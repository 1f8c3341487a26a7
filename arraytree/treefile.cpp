// Tree files and tree dumps (see treefile.h).
//
// Both families move the file as one image of TREE_FILE_BYTES bytes: a load
// reads the whole file before it writes anything into the record, so a file
// that it refuses leaves the record as it was, and a save writes the image to
// a temporary that replaces the named file only once it is complete.  The two
// families differ only in their streams (the byte-file helpers or the C
// streams themselves).  The saves and the direct load that report their
// failures on standard error are huff's (programs/huff/treereport.h); here
// every failure is returned.
#include "arraytree/treefile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/atomicfile.h"
#include "files/bytefile.h"
#include "common/endian.h"

namespace huff {

constexpr int HEADER_BYTES = 6;  // node count, firstFreeNode, topNode
constexpr int ENTRY_BYTES = 5;   // Node, Left, Right

// The file's 16-bit fields are its bytes as they lie in memory.

// A build with HUFF_NO_BYTE_ORDER_PROBE defined stands for a platform on which
// the byte order cannot be told: byteOrder answers 'u' and the checked wrappers
// refuse to run.  The unchecked operations keep their own probe.
char byteOrder() {
#ifdef HUFF_NO_BYTE_ORDER_PROBE
  return 'u';
#else
  return hostIsLittleEndian() ? 'l' : 'b';
#endif
}

static unsigned char* put(unsigned char* at, const void* field, std::size_t width) {
  std::memcpy(at, field, width);
  return at + width;
}

static const unsigned char* take(const unsigned char* at, void* field, std::size_t width) {
  std::memcpy(field, at, width);
  return at + width;
}

static void imageOf(const arrayTree* tree, unsigned char* image) {
  const std::int16_t count = TREE_NODES;
  unsigned char* at = put(image, &count, 2);
  at = put(at, &tree->firstFreeNode, 2);
  at = put(at, &tree->topNode, 2);
  for (const arrayTreeNode& node : tree->arrayTree) {
    at = put(at, &node.Node, 1);
    at = put(at, &node.Left, 2);
    at = put(at, &node.Right, 2);
  }
}

static Failure refused(Refusal refusal, std::uint64_t value = 0) {
  return Failure{.code = Failed::TreeRefused, .refusal = refusal, .value = value};
}

static bool hostReadsTreeFiles() { return byteOrder() == 'l' && hostIsLittleEndian(); }

// The image's fields as they lie in memory, whatever the host; bytes past the
// entries the count announces are ignored.
static Failure parseImage(arrayTree* tree, std::span<const unsigned char> image) {
  const std::size_t length = image.size();
  if (length == 0) return {};
  if (length < HEADER_BYTES) return refused(Refusal::EndsInHeader);
  std::int16_t count = 0;
  std::memcpy(&count, image.data(), 2);
  if (count > TREE_NODES) return refused(Refusal::CountAbove512, static_cast<std::uint64_t>(count));
  const std::size_t entries = count > 0 ? static_cast<std::size_t>(count) : 0;
  if (length < HEADER_BYTES + entries * ENTRY_BYTES) return refused(Refusal::EndsInEntries);
  const unsigned char* at = take(image.data() + 2, &tree->firstFreeNode, 2);
  at = take(at, &tree->topNode, 2);
  for (std::size_t k = 0; k < entries; ++k) {
    arrayTreeNode& node = tree->arrayTree[k];
    at = take(at, &node.Node, 1);
    at = take(at, &node.Left, 2);
    at = take(at, &node.Right, 2);
  }
  return {};
}

Failure arrayTreeLoadImage(arrayTree* tree, std::span<const unsigned char> image) {
  if (!hostReadsTreeFiles()) return refused(Refusal::HostByteOrder);
  return parseImage(tree, image);
}

// Reads the file of an open stream once, closes it and loads what it held.
static Failure loadStream(arrayTree* tree, std::FILE* file, bool helpers) {
  unsigned char image[TREE_FILE_BYTES];
  const int length = helpers ? fileRead(file, image, TREE_FILE_BYTES)
                             : static_cast<int>(std::fread(image, 1, TREE_FILE_BYTES, file));
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  if (helpers) {
    fileClose(file);
  } else {
    std::fclose(file);
  }
  if (failed) return Failure{Failed::TreeRead, error != 0 ? error : EIO};
  return parseImage(tree, std::span<const unsigned char>(image, static_cast<std::size_t>(length)));
}

int arrayTreeLoadDirectStream(arrayTree* tree, std::FILE* file) {
  if (!hostIsLittleEndian()) {
    std::fclose(file);
    return 0;
  }
  return loadStream(tree, file, false).failed() ? 0 : 1;
}

Failure arrayTreeLoadFile(arrayTree* tree, const char* name) {
  if (!hostReadsTreeFiles()) return refused(Refusal::HostByteOrder);
  errno = 0;
  return arrayTreeLoadOpened(tree, fileOpen(name, FILE_READ));
}

Failure arrayTreeLoadOpened(arrayTree* tree, FileHandle file) {
  if (fileIsOpen(file) == 0) return Failure{Failed::TreeRead, errno};
  if (!hostReadsTreeFiles()) {
    fileClose(file);
    return refused(Refusal::HostByteOrder);
  }
  return loadStream(tree, file, true);
}

Failure treeFileWritePending(const arrayTree* tree, const char* name, bool helpers, AtomicOutput* output) {
  if (!hostIsLittleEndian()) return {Failed::TreeByteOrder};
  unsigned char image[TREE_FILE_BYTES];
  imageOf(tree, image);
  if (atomicOutputBegin(output, name) == 0) return {Failed::TreeCreate, errno};
  std::FILE* file = atomicOutputStream(output);
  if (file == nullptr) {
    const int error = errno;
    atomicOutputAbandon(output);
    return {Failed::TreeCreate, error};
  }
  const bool written = (helpers ? fileWrite(file, image, TREE_FILE_BYTES)
                                : static_cast<int>(std::fwrite(image, 1, TREE_FILE_BYTES, file))) ==
                       TREE_FILE_BYTES;
  const int writeError = errno;
  const bool closed = helpers ? fileClose(file) == 1 : std::fclose(file) == 0;
  if (written && closed) return {};
  const int error = written ? errno : writeError;
  atomicOutputAbandon(output);
  return {Failed::TreeWrite, error};
}

Failure treeFileWrite(const arrayTree* tree, const char* name, bool helpers) {
  AtomicOutput output;
  Failure pending = treeFileWritePending(tree, name, helpers, &output);
  if (pending.failed()) return pending;
  if (atomicOutputCommit(&output) == 1) return {};
  return {Failed::TreeWrite, errno};
}

int arrayTreeLoad(arrayTree* tree, const char* name) {
  if (!hostIsLittleEndian()) return 0;
  FileHandle file = fileOpen(name, FILE_READ);
  if (fileIsOpen(file) == 0) return 0;
  return loadStream(tree, file, true).failed() ? 0 : 1;
}

void arrayTreeToImage(const arrayTree* tree, unsigned char image[TREE_FILE_BYTES]) { imageOf(tree, image); }

int arrayTreeLoadChecked(arrayTree* tree, const char* name) {
  return byteOrder() == 'l' ? arrayTreeLoad(tree, name) : 0;
}

// The Node byte as the dumps print it: signed, whatever the platform's char.
static int symbolValue(char symbol) { return static_cast<signed char>(symbol); }

void arrayTreeDumpAssignments(const arrayTree* tree, const char* name) {
  std::printf("%s->firstFreeNode = %d;\n", name, tree->firstFreeNode);
  std::printf("%s->topNode = %d;\n", name, tree->topNode);
  for (int k = 0; k < TREE_NODES; ++k) {
    const arrayTreeNode& node = tree->arrayTree[k];
    std::printf("%s->arrayTree[%d].Node = %d;\n", name, k, symbolValue(node.Node));
    std::printf("%s->arrayTree[%d].Left = %d;\n", name, k, node.Left);
    std::printf("%s->arrayTree[%d].Right = %d;\n", name, k, node.Right);
  }
}

void arrayTreeDumpInitializer(const arrayTree* tree, const char* name) {
  std::printf("arrayTree %s = { ", name);
  for (const arrayTreeNode& node : tree->arrayTree) {
    std::printf("(short) %d, ", node.Left);
    std::printf(" (char) %d, ", symbolValue(node.Node));
    std::printf("(short) %d, \n", node.Right);
  }
  std::printf(" (short) %d, (short) %d};\n", tree->topNode, tree->firstFreeNode);
}

}  // namespace huff
