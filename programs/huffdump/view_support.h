// What the huffdump views share: the options they are given, the tree they
// show and the text it is shown over, a text's byte counts, and the codes of
// a tree with their lengths.
//
// Wherever a view takes a tree, a file may stand for it in one of two ways: a
// tree file (2566 bytes that begin with the node count 512, as huff saves
// them), or any other file, a text, whose tree is the one huff's generate
// mode fits to it.  So `huffdump table notes.txt` shows the tree of
// notes.txt, and `huffdump table notes.tree` the tree file; --tree FILE,
// --builtin and --fitted say outright which tree is meant.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "arraytree/arraytree.h"
#include "huffman/build.h"
#include "huffman/codelengths.h"

namespace huff {

// The command line of a view, as views.cpp reads it.
struct ViewOptions {
  std::vector<const char*> files;  // in the order given
  const char* treeFile = nullptr;  // --tree FILE
  bool builtin = false;            // --builtin
  bool fitted = false;             // --fitted: the one file is a text, and the tree is fitted to it
  int top = 0;                     // --top N: the N heaviest leaves drawn, the rest folded; 0 draws them all
  int depth = -1;                  // --depth N: nothing drawn below depth N; -1 no limit
  bool all = false;                // --all: rows and steps that are folded by default
};

// The tree a view shows, what it is, and the text it is shown over (if any).
struct ViewSubject {
  arrayTree tree{};
  std::string treeLine;  // "tree: the built-in tree", "tree: the tree file a.tree", "tree: fitted to a.txt, ..."
  bool fitted = false;   // the tree is fitted to a text
  bool counted = false;  // there is a text
  FrequencyTable counts{};
  std::string textName;
  std::string textLine;  // "text: a.txt, 5 bytes, 3 byte values" (counted only)
};

// The tree and the text of a view over [TREE] [TEXT] (options.files):
// with --tree or --builtin, files holds the text alone, if any; with
// --fitted, the text whose fitted tree is shown, whatever it holds; otherwise no
// file is the built-in tree, one is a tree file or a text with its fitted
// tree, and two are a tree (a tree file, "" or - for the built-in tree, or a
// text to fit it to) and the text.  A file that does not serve ends the run
// with its message and status 10.  The caller has checked the counts of files.
ViewSubject viewSubject(const ViewOptions& options);
// The tree alone, where a tree is meant: --tree, --builtin, or name as above
// (null for none: the built-in tree).
ViewSubject viewTreeOnly(const ViewOptions& options, const char* name);

// The built-in tree for a null, empty or "-" name; otherwise the tree file
// loaded over it and checked, as huff uses it.  A file that does not serve
// ends the run with "Read tree FAILED" and status 10, as huff does.
arrayTree viewTree(const char* treeName);
// The byte counts of the file; one that cannot be read ends the run with
// "text open fail NAME" and status 10.
FrequencyTable viewCounts(const char* textName);
std::uint64_t totalOf(const FrequencyTable& counts);
int byteValuesOf(const FrequencyTable& counts);  // how many bytes have a count
// The order-0 entropy of a text of these counts, total bytes in all (not 0).
double entropyBitsPerByte(const FrequencyTable& counts, std::uint64_t total);

// The code of every byte ('0' left, '1' right), empty for a byte without a leaf.
using CodeStrings = std::array<std::string, 256>;
CodeStrings viewCodes(const arrayTree& tree);

// The byte as a person reads it: 'a', '\n', '\x9c'.
std::string printableByte(int byte);

// The text with every byte that is not part of a valid UTF-8 character
// replaced, for what reads only UTF-8 (Graphviz, a page's JSON): a file name
// may hold any bytes.
std::string validUtf8(const std::string& text, const char* replacement);

}  // namespace huff
