// Shared parts of the huffdump views (see view_support.h).  Codes are taken
// by one walk with an explicit stack, each node's code from its parent's, so a
// tree 255 levels deep needs no deep recursion.
//
// A file that may be a tree file or a text is read once, its first bytes
// held until they show which it is, so a pipe or a FIFO serves as either.
#include "programs/huffdump/view_support.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "arraytree/treecheck.h"
#include "arraytree/treefile.h"
#include "arraytree/treewalk.h"
#include "codec/mytree.h"
#include "huffman/bytecount.h"
#include "huffman/fittree.h"
#include "programs/common/fatal.h"
#include "programs/common/status.h"
#include "codec/mytree.h"

namespace huff {

namespace {

constexpr std::size_t COUNT_BLOCK = 64 * 1024;

bool isBuiltinName(const char* name) { return name == nullptr || name[0] == '\0' || std::strcmp(name, "-") == 0; }

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

[[noreturn]] void textUnread(const char* name, int error) {
  fatalWithReason(std::string("text open fail ") + name, std::strerror(error), STATUS_FAILED);
}

// What a file that may stand for a tree holds.
struct TreeOrText {
  bool isTree = false;
  arrayTree tree{};
  FrequencyTable counts{};
};

// A tree file is told by its size and its node count, as huff saves it:
// a text of exactly those bytes is beyond chance.  A file that does not open
// ends the run as a tree file would (treePlace) or as a text does.
TreeOrText readTreeOrText(const char* name, bool treePlace) {
  const std::unique_ptr<std::FILE, CloseFile> file(std::fopen(name, "rb"));
  if (!file) {
    if (treePlace) fatalWords(runFailureWords(Failure{Failed::TreeRead, errno}, {}), STATUS_FAILED);
    textUnread(name, errno);
  }
  std::vector<std::uint8_t> block(COUNT_BLOCK);
  std::size_t got = std::fread(block.data(), 1, TREE_FILE_BYTES + 1, file.get());
  TreeOrText read;
  if (got == static_cast<std::size_t>(TREE_FILE_BYTES) && !std::ferror(file.get()) && block[0] == 0x00 &&
      block[1] == 0x02) {
    read.isTree = true;
    if (const Failure loaded = arrayTreeLoadUsableImage(&read.tree, std::span(block.data(), got)); loaded.failed()) {
      fatalWords(runFailureWords(loaded, {}), STATUS_FAILED);
    }
    return read;
  }
  while (got > 0) {
    byteCountAdd(&read.counts, std::span<const std::uint8_t>(block.data(), got));
    got = std::fread(block.data(), 1, block.size(), file.get());
  }
  if (std::ferror(file.get())) textUnread(name, errno != 0 ? errno : EIO);
  return read;
}

arrayTree fittedTo(const FrequencyTable& counts) {
  arrayTree fitted;
  if (const Failure fit = fitArrayTree(counts, &fitted); fit.failed()) {
    fatalWords(runFailureWords(fit, {}), STATUS_FAILED);
  }
  return fitted;
}

std::string fittedLine(const char* name) {
  return std::string("tree: fitted to ") + name + ", as huff's generate mode fits it";
}

void setText(ViewSubject* subject, const char* name, const FrequencyTable& counts) {
  subject->counted = true;
  subject->counts = counts;
  subject->textName = name;
  char figures[96];
  std::snprintf(figures, sizeof figures, ", %" PRIu64 " bytes, %d byte values", totalOf(counts), byteValuesOf(counts));
  subject->textLine = std::string("text: ") + name + figures;
}

// The tree a name stands for where a tree is meant; the counts of the text
// when it is one.
ViewSubject treeNamed(const char* name, bool treePlace, FrequencyTable* counts, bool* isText) {
  ViewSubject subject;
  *isText = false;
  if (isBuiltinName(name)) {
    subject.tree = mytree_data;
    subject.treeLine = "tree: the built-in tree";
    return subject;
  }
  TreeOrText read = readTreeOrText(name, treePlace);
  if (read.isTree) {
    subject.tree = read.tree;
    subject.treeLine = std::string("tree: the tree file ") + name;
    return subject;
  }
  *isText = true;
  *counts = read.counts;
  subject.tree = fittedTo(read.counts);
  subject.fitted = true;
  subject.treeLine = fittedLine(name);
  return subject;
}

ViewSubject treeOfOptions(const ViewOptions& options) {
  ViewSubject subject;
  if (options.treeFile != nullptr) {
    subject.tree = viewTree(options.treeFile);
    subject.treeLine = std::string("tree: the tree file ") + options.treeFile;
  } else {
    subject.tree = mytree_data;
    subject.treeLine = "tree: the built-in tree";
  }
  return subject;
}

}  // namespace

ViewSubject viewTreeOnly(const ViewOptions& options, const char* name) {
  if (options.treeFile != nullptr || options.builtin) return treeOfOptions(options);
  FrequencyTable counts{};
  bool isText = false;
  return treeNamed(name, true, &counts, &isText);
}

ViewSubject viewSubject(const ViewOptions& options) {
  const std::vector<const char*>& files = options.files;
  if (options.fitted) {
    ViewSubject subject;
    setText(&subject, files[0], viewCounts(files[0]));
    subject.tree = fittedTo(subject.counts);
    subject.fitted = true;
    subject.treeLine = fittedLine(files[0]);
    return subject;
  }
  if (options.treeFile != nullptr || options.builtin) {
    ViewSubject subject = treeOfOptions(options);
    if (!files.empty()) setText(&subject, files[0], viewCounts(files[0]));
    return subject;
  }
  if (files.empty()) return viewTreeOnly(options, nullptr);
  FrequencyTable counts{};
  bool isText = false;
  ViewSubject subject = treeNamed(files[0], files.size() == 2, &counts, &isText);
  if (files.size() == 2) {
    setText(&subject, files[1], viewCounts(files[1]));
  } else if (isText) {
    setText(&subject, files[0], counts);
  }
  return subject;
}

arrayTree viewTree(const char* treeName) {
  arrayTree tree = mytree_data;
  if (isBuiltinName(treeName)) return tree;
  if (const Failure loaded = arrayTreeLoadUsable(&tree, treeName); loaded.failed()) {
    fatalWords(runFailureWords(loaded, {}), STATUS_FAILED);
  }
  return tree;
}

FrequencyTable viewCounts(const char* textName) {
  const std::unique_ptr<FrequencyTable> counts(frequencyCountFile(textName));
  if (!counts)
    huff::fatalWithReason(std::string("text open fail ") + textName, std::strerror(errno), huff::STATUS_FAILED);
  return *counts;
}

std::uint64_t totalOf(const FrequencyTable& counts) {
  std::uint64_t total = 0;
  for (const std::int64_t count : counts) total += static_cast<std::uint64_t>(count);
  return total;
}

int byteValuesOf(const FrequencyTable& counts) {
  int values = 0;
  for (const std::int64_t count : counts) values += count > 0 ? 1 : 0;
  return values;
}

double entropyBitsPerByte(const FrequencyTable& counts, std::uint64_t total) {
  double bits = 0;
  for (const std::int64_t count : counts) {
    // A zero count must be skipped: log2(0) is minus infinity, and zero times that is NaN, which
    // would spoil the sum.
    if (count == 0) continue;
    const double share = static_cast<double>(count) / static_cast<double>(total);
    bits -= share * std::log2(share);
  }
  return bits;
}

CodeStrings viewCodes(const arrayTree& tree) {
  CodeStrings codes;
  arrayTreeForEachLeaf(tree, tree.topNode, [&](const ArrayTreePathNode& leaf) {
    std::string& code = codes[static_cast<unsigned char>(leaf.node.Node)];
    // Every step starts as a left one, so only right turns are written: depth 3 with a right turn
    // at step 1 gives 010.
    code.assign(leaf.depth, '0');
    for (unsigned step = 0; step < leaf.depth; ++step) {
      if (leaf.stepGoesRight(step)) code[step] = '1';
    }
  });
  return codes;
}

std::string printableByte(int byte) {
  switch (byte) {
    case '\n': return "'\\n'";
    case '\r': return "'\\r'";
    case '\t': return "'\\t'";
    case '\'': return "'\\''";
    case '\\': return "'\\\\'";
    default: break;
  }
  char text[16];
  if (byte >= 32 && byte < 127) {
    std::snprintf(text, sizeof text, "'%c'", byte);
  } else {
    // Control bytes, 127 and everything above take this form: 127 gives '\x7f', six characters,
    // well within the buffer.
    std::snprintf(text, sizeof text, "'\\x%02x'", byte);
  }
  return text;
}

namespace {

// The length of the UTF-8 character at text[at], or 0 where none begins.
std::size_t utf8Length(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned least = 0;  // the smallest code point of that length, against overlong forms
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    least = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  unsigned point = lead & (0x3Fu >> (length - 1));
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return 0;
    point = (point << 6) | (byte(at + k) & 0x3Fu);
  }
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string validUtf8(const std::string& text, const char* replacement) {
  std::string valid;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8Length(text, at);
    if (length == 0) {
      valid += replacement;
      ++at;
      continue;
    }
    valid.append(text, at, length);
    at += length;
  }
  return valid;
}

}  // namespace huff
