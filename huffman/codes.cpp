// Codes over linked trees: code tables from a tree, a tree from a
// code table, decoding one byte, and the printouts.
//
// The walks here are loops rather than recursion, so that no tree and no code,
// however deep or long, can exhaust the stack.
#include "huffman/codes.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace huff {

namespace {

// The longest code that fits a buffer or table entry of CODE_LEN with its NUL.
constexpr std::size_t MAX_CODE = CODE_LEN - 1;

// A subtree still to be visited, and the length of its code; the last
// character of that code ('0' or '1') is the step that leads to it.
struct PendingSubtree {
  BinTree tree;
  std::size_t length;
};

// huffmanAddCode for a code given by its first length characters.
BinTree addCode(unsigned char symbol, const char* code, std::size_t length, BinTree tree) {
  if (length == 0) return binTreeMake(binTreeEmpty(), pairMake(symbol, 0), binTreeEmpty());
  // Down: the subtree met at each step of the path (null where there is none).
  std::unique_ptr<BinTree[]> path(new (std::nothrow) BinTree[length]);
  if (!path) return binTreeEmpty();  // out of memory, as binTreeMake gives it
  BinTree at = tree;
  for (std::size_t i = 0; i < length; ++i) {
    path[i] = at;
    at = code[i] == '0' ? binTreeLeft(at) : binTreeRight(at);
  }
  // Up: a new node for each step, sharing the side that the path leaves alone.
  // An empty position becomes an internal node of weight 0.
  BinTree result = binTreeMake(binTreeEmpty(), pairMake(symbol, 0), binTreeEmpty());
  for (std::size_t i = length; i-- > 0;) {
    BinTree node = path[i];
    const SymbolWeight value = binTreeIsEmpty(node) ? pairMake(INTERNAL_SYMBOL, 0) : binTreeValue(node);
    result = code[i] == '0' ? binTreeMake(result, value, binTreeRight(node))
                            : binTreeMake(binTreeLeft(node), value, result);
  }
  return result;
}

}  // namespace

void huffmanMakeCodes(BinTree tree, CodeTable* table, const char* prefix) {
  if (binTreeIsEmpty(tree) || table == nullptr) return;
  if (prefix == nullptr) prefix = "";
  const std::size_t prefixLength = strnlen(prefix, CODE_LEN);
  if (prefixLength > MAX_CODE) return;  // not even the start node's code fits

  // One buffer for the whole walk: the code of the node being visited.  Only
  // the characters after the parent's code change between siblings.
  char code[CODE_LEN];
  std::memcpy(code, prefix, prefixLength);
  // Pending right subtrees lie on the current path at distinct code lengths
  // of at most MAX_CODE, so CODE_LEN entries always suffice.
  PendingSubtree pending[CODE_LEN];
  std::size_t pendingCount = 0;
  BinTree at = tree;
  std::size_t length = prefixLength;
  for (;;) {
    // Down the left side from at, leaving the right subtrees for later.
    while (!binTreeIsEmpty(at)) {
      if (binTreeIsLeaf(at)) {
        code[length] = '\0';
        std::memcpy((*table)[pairSymbol(binTreeValue(at))].data(), code, length + 1);
        break;
      }
      if (length + 1 > MAX_CODE) break;  // the codes below would not fit
      pending[pendingCount++] = PendingSubtree{binTreeRight(at), length + 1};
      code[length++] = '0';
      at = binTreeLeft(at);
    }
    if (pendingCount == 0) return;
    const PendingSubtree next = pending[--pendingCount];
    at = next.tree;
    length = next.length;
    code[length - 1] = '1';
  }
}

BinTree huffmanAddCode(unsigned char symbol, const char* code, BinTree tree) {
  if (code == nullptr) code = "";
  return addCode(symbol, code, std::strlen(code), tree);
}

BinTree huffmanTreeFromCodes(const CodeTable* table) {
  BinTree tree = binTreeEmpty();
  if (table == nullptr) return tree;
  for (int byte = 0; byte < 256; ++byte) {
    const char* entry = (*table)[byte].data();
    // An entry without its NUL is taken as its CODE_LEN characters.
    tree = addCode(static_cast<unsigned char>(byte), entry, strnlen(entry, CODE_LEN), tree);
  }
  return tree;
}

unsigned char huffmanDecodeString(BinTree tree, const char* string) {
  const char* next = string == nullptr ? "" : string;
  while (!binTreeIsEmpty(tree)) {
    if (binTreeIsLeaf(tree)) return pairSymbol(binTreeValue(tree));
    if (*next == '\0') break;
    tree = *next == '0' ? binTreeLeft(tree) : binTreeRight(tree);
    ++next;
  }
  return static_cast<unsigned char>(INTERNAL_SYMBOL);
}

unsigned char huffmanDecodeBits(BinTree tree, BitSource source) {
  while (!binTreeIsEmpty(tree)) {
    if (binTreeIsLeaf(tree)) return pairSymbol(binTreeValue(tree));
    if (source == nullptr) break;
    tree = source() == '0' ? binTreeLeft(tree) : binTreeRight(tree);
  }
  return static_cast<unsigned char>(INTERNAL_SYMBOL);
}

void pairPrint(BinTree tree) {
  if (binTreeIsEmpty(tree)) return;  // must not happen; nothing to print
  const SymbolWeight value = binTreeValue(tree);
  std::printf("a = (%X %" PRId64 ")\n", static_cast<unsigned>(pairSymbol(value)), pairWeight(value));
}

void frequencyDump(const FrequencyTable* table, const char* name) {
  if (table == nullptr) return;
  if (name == nullptr) name = "";
  for (int i = 0; i < 256; ++i) std::printf("%s[%d] = %" PRId64 " ; \n", name, i, (*table)[i]);
}

void codeTableDump(const CodeTable* table) {
  if (table == nullptr) return;
  for (int i = 0; i < 256; ++i) {
    const char* entry = (*table)[i].data();
    std::printf("enctable[%d] = %.*s\n", i, static_cast<int>(strnlen(entry, CODE_LEN)), entry);
  }
}

void codeTableDumpAsCode(const CodeTable* table, const char* name) {
  if (table == nullptr) return;
  if (name == nullptr) name = "";
  for (int i = 0; i < 256; ++i) {
    const char* entry = (*table)[i].data();
    std::printf("strcpy(%s[%d], \"%.*s\");\n", name, i, static_cast<int>(strnlen(entry, CODE_LEN)), entry);
  }
}

}  // namespace huff
