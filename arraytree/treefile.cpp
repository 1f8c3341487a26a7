// Tree files and tree dumps (see treefile.h).
//
// Both families move the file as one image of TREE_FILE_BYTES bytes: a load
// reads the whole file before it writes anything into the record, so a file
// that it refuses leaves the record as it was, and a save writes the image to
// a temporary that replaces the named file only once it is complete.  The two
// families differ only in their streams (the byte-file helpers or the C
// streams themselves), in the free-space question and in what a failed open
// of a load reports.
#include "arraytree/treefile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/atomicfile.h"
#include "files/bytefile.h"

constexpr int HEADER_BYTES = 6;  // node count, firstFreeNode, topNode
constexpr int ENTRY_BYTES = 5;   // Node, Left, Right

// The first byte of the 16-bit value 1 is 1 only on a little-endian host; the
// file's 16-bit fields are its bytes as they lie in memory.
static bool hostIsLittleEndian() {
  const std::int16_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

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

// 1 loaded, or an empty file (nothing replaced); 0 for a count above
// TREE_NODES or a file that ends inside its header or inside the entries its
// count announces, the record untouched.  Bytes past those entries are ignored.
static int loadImage(arrayTree* tree, const unsigned char* image, int length) {
  if (length == 0) return 1;
  if (length < HEADER_BYTES) return 0;
  std::int16_t count = 0;
  std::memcpy(&count, image, 2);
  if (count > TREE_NODES) return 0;
  const int entries = count > 0 ? count : 0;
  if (length < HEADER_BYTES + entries * ENTRY_BYTES) return 0;
  const unsigned char* at = take(image + 2, &tree->firstFreeNode, 2);
  at = take(at, &tree->topNode, 2);
  for (int k = 0; k < entries; ++k) {
    arrayTreeNode& node = tree->arrayTree[k];
    at = take(at, &node.Node, 1);
    at = take(at, &node.Left, 2);
    at = take(at, &node.Right, 2);
  }
  return 1;
}

// Reads the file of an open stream, closes it and loads what it held.
static int loadStream(arrayTree* tree, std::FILE* file, bool helpers) {
  unsigned char image[TREE_FILE_BYTES];
  const int length = helpers ? fileRead(file, image, TREE_FILE_BYTES)
                             : static_cast<int>(std::fread(image, 1, TREE_FILE_BYTES, file));
  const bool failed = std::ferror(file) != 0;
  if (helpers) {
    fileClose(file);
  } else {
    std::fclose(file);
  }
  return failed ? 0 : loadImage(tree, image, length);
}

static int saveImage(const arrayTree* tree, const char* name, bool helpers) {
  unsigned char image[TREE_FILE_BYTES];
  imageOf(tree, image);
  AtomicOutput output;
  if (atomicOutputBegin(&output, name) == 0) {
    std::perror("can't open file");
    return 0;
  }
  const char* writeName = output.writeName.c_str();
  std::FILE* file = helpers ? fileOpen(writeName, FILE_WRITE) : std::fopen(writeName, "wb");
  if (file == nullptr) {
    std::perror("can't open file");
    atomicOutputAbandon(&output);
    return 0;
  }
  const bool written = (helpers ? fileWrite(file, image, TREE_FILE_BYTES)
                                : static_cast<int>(std::fwrite(image, 1, TREE_FILE_BYTES, file))) ==
                       TREE_FILE_BYTES;
  const int writeError = errno;
  const bool closed = helpers ? fileClose(file) == 1 : std::fclose(file) == 0;
  if (!written) errno = writeError;
  if (written && closed && atomicOutputCommit(&output) == 1) return 1;
  std::perror("can't write file");
  atomicOutputAbandon(&output);
  return 0;
}

int arrayTreeLoad(arrayTree* tree, const char* name) {
  if (!hostIsLittleEndian()) return 0;
  FileHandle file = fileOpen(name, FILE_READ);
  if (fileIsOpen(file) == 0) return 0;
  return loadStream(tree, file, true);
}

int arrayTreeSave(const arrayTree* tree, const char* name) {
  if (!hostIsLittleEndian()) return 0;
  if (diskHasSpace(TREE_FILE_BYTES) == 0) {
    std::perror("not enough free disk space");
    return 0;
  }
  return saveImage(tree, name, true);
}

int arrayTreeLoadDirect(arrayTree* tree, const char* name) {
  if (!hostIsLittleEndian()) return 0;
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) {
    std::perror("can't open file");
    return 0;
  }
  return loadStream(tree, file, false);
}

int arrayTreeSaveDirect(const arrayTree* tree, const char* name) {
  if (!hostIsLittleEndian()) return 0;
  return saveImage(tree, name, false);
}

void arrayTreeToImage(const arrayTree* tree, unsigned char image[TREE_FILE_BYTES]) { imageOf(tree, image); }

int arrayTreeFromImage(arrayTree* tree, const unsigned char* image, int length) {
  return byteOrder() == 'l' ? loadImage(tree, image, length) : 0;
}

int arrayTreeLoadChecked(arrayTree* tree, const char* name) {
  return byteOrder() == 'l' ? arrayTreeLoad(tree, name) : 0;
}

int arrayTreeSaveChecked(const arrayTree* tree, const char* name) {
  return byteOrder() == 'l' ? arrayTreeSave(tree, name) : 0;
}

int arrayTreeLoadDirectChecked(arrayTree* tree, const char* name) {
  return byteOrder() == 'l' ? arrayTreeLoadDirect(tree, name) : 0;
}

int arrayTreeSaveDirectChecked(const arrayTree* tree, const char* name) {
  return byteOrder() == 'l' ? arrayTreeSaveDirect(tree, name) : 0;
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
