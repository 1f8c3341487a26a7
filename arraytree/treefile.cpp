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
#include <string>

#include "files/atomicfile.h"
#include "files/bytefile.h"
#include "files/endian.h"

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

// An empty file loads and replaces nothing; a count above TREE_NODES or a file
// that ends inside its header or inside the entries its count announces is
// refused with the record untouched.  Bytes past those entries are ignored.
std::string loadTreeImage(arrayTree* tree, std::span<const unsigned char> image, const char* holder) {
  const std::size_t length = image.size();
  if (length == 0) return "";
  if (length < HEADER_BYTES) return std::string("the ") + holder + " ends inside its header";
  std::int16_t count = 0;
  std::memcpy(&count, image.data(), 2);
  if (count > TREE_NODES) return "its node count " + std::to_string(count) + " is above 512";
  const std::size_t entries = count > 0 ? static_cast<std::size_t>(count) : 0;
  if (length < HEADER_BYTES + entries * ENTRY_BYTES) return std::string("the ") + holder + " ends inside its node entries";
  const unsigned char* at = take(image.data() + 2, &tree->firstFreeNode, 2);
  at = take(at, &tree->topNode, 2);
  for (std::size_t k = 0; k < entries; ++k) {
    arrayTreeNode& node = tree->arrayTree[k];
    at = take(at, &node.Node, 1);
    at = take(at, &node.Left, 2);
    at = take(at, &node.Right, 2);
  }
  return "";
}

// Reads the file of an open stream once, closes it and loads what it held:
// the reason of a refusal, empty when it loaded; *systemError the errno of a
// failed read, else 0.
static std::string loadStreamExplained(arrayTree* tree, std::FILE* file, bool helpers, int* systemError) {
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
  *systemError = failed ? (error != 0 ? error : EIO) : 0;
  if (failed) return std::strerror(*systemError);
  return huff::loadTreeImage(tree, std::span<const unsigned char>(image, static_cast<std::size_t>(length)));
}

static int loadStream(arrayTree* tree, std::FILE* file, bool helpers) {
  int systemError = 0;
  return loadStreamExplained(tree, file, helpers, &systemError).empty() ? 1 : 0;
}

int loadTreeStream(arrayTree* tree, std::FILE* file) {
  if (!hostIsLittleEndian()) {
    std::fclose(file);
    return 0;
  }
  return loadStream(tree, file, false);
}

std::string loadTreeFile(arrayTree* tree, const char* name, int* systemError) {
  if (systemError != nullptr) *systemError = 0;
  if (byteOrder() != 'l' || !hostIsLittleEndian()) return "tree files need a little-endian host";
  errno = 0;
  return loadTreeOpened(tree, fileOpen(name, FILE_READ), systemError);
}

std::string loadTreeOpened(arrayTree* tree, FileHandle file, int* systemError) {
  int readError = 0;
  int* error = systemError != nullptr ? systemError : &readError;
  *error = 0;
  if (fileIsOpen(file) == 0) {
    *error = errno;
    return std::strerror(*error);
  }
  if (byteOrder() != 'l' || !hostIsLittleEndian()) {
    fileClose(file);
    return "tree files need a little-endian host";
  }
  return loadStreamExplained(tree, file, true, error);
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
  return loadStream(tree, file, true);
}

void arrayTreeToImage(const arrayTree* tree, unsigned char image[TREE_FILE_BYTES]) { imageOf(tree, image); }

int arrayTreeFromImage(arrayTree* tree, const unsigned char* image, int length) {
  if (byteOrder() != 'l' || length < 0) return 0;
  return huff::loadTreeImage(tree, std::span<const unsigned char>(image, static_cast<std::size_t>(length))).empty() ? 1
                                                                                                                    : 0;
}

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
