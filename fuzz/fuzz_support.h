// What the fuzz programs share: a private scratch folder for the files that
// the engines read and write, the two engines run on bytes in memory, trees
// built from counts, and a stop that libFuzzer records as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "arraytree/arraytree.h"
#include "codec/engine.h"
#include "huffman/build.h"
#include "reference/bitengine.h"

// Inputs above this size are skipped, so that every run stays short.
constexpr std::size_t FUZZ_MAX_INPUT = 64 * 1024;

// A file of this process's scratch folder (made once, removed at exit).
std::string fuzzPath(const char* name);
void fuzzWriteFile(const std::string& name, std::span<const std::uint8_t> bytes);
std::string fuzzReadFile(const std::string& name);

struct EngineRun {
  huff::Failure outcome;
  std::string output;  // the bytes written, when the run succeeded
};

EngineRun fuzzCompress(const huff::CodecEngine& engine, const huff::arrayTree& tree, std::span<const std::uint8_t> text);
EngineRun fuzzExpand(const huff::CodecEngine& engine, const huff::arrayTree& tree, std::span<const std::uint8_t> packed);

// The tree that generate mode makes from these counts (fitArrayTree: the
// linked tree is built in an arena and freed once copied).
huff::arrayTree fuzzHuffmanTree(const huff::FrequencyTable& counts);

// Three sound trees that cover short codes, codes just past the fast
// decoder's table, and codes of well over a hundred bits: the built-in tree, a
// tree of English letter counts and a tree of doubling counts.
const std::vector<huff::arrayTree>& fuzzTrees();
// The counts of fuzzTrees() past the first, the built-in tree.
const std::vector<huff::FrequencyTable>& fuzzTreeCounts();

// Prints what went wrong and aborts, which libFuzzer reports with the input.
[[noreturn]] void fuzzFail(const std::string& what);

std::string outcomeText(const huff::Failure& outcome);
