// huffdump dot: the tree as Graphviz source, edges marked 0 and 1, leaves
// labelled with their byte and code.  Over a text every node carries its
// weight (the count of the text below it) and every leaf its count, so a tree
// can be checked against a worked example by eye; the parts that treefold.h
// folds are drawn as one box each that says what it holds: how many bytes,
// their weight, the heaviest of them and the code they all begin with.  The
// caption says which tree it is, and why the bytes a text lacks sink to the
// bottom of a fitted tree.
#include "programs/huffdump/dotview.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "programs/huffdump/treefold.h"

namespace huff {

namespace {

// Bytes named in a box, heaviest first.
constexpr std::size_t BOX_BYTES = 4;

std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

std::string codeOf(const ViewSubject& subject, const FoldedTree& folded, std::int16_t index, const CodeStrings& codes) {
  const int byte = bytesBelow(subject, folded, index).front();
  return codes[byte].substr(0, static_cast<std::size_t>(folded.depth[index]));
}

std::string boxLabel(const ViewSubject& subject, const FoldedTree& folded, std::int16_t index,
                     const CodeStrings& codes) {
  const int bytes = folded.leaves[index];
  const std::string prefix = codeOf(subject, folded, index, codes);
  if (folded.folded[index] == FoldReason::Absent) {
    return std::to_string(bytes) + " bytes the text lacks\\nweight 0\\n" + prefix + "...";
  }
  std::string label = std::to_string(bytes) + " bytes";
  if (subject.counted) label += ", weight " + std::to_string(folded.weight[index]);
  label += "\\n";
  const std::vector<int> heaviest = bytesBelow(subject, folded, index);
  for (std::size_t k = 0; k < heaviest.size() && k < BOX_BYTES; ++k) {
    if (k > 0) label += ' ';
    label += escaped(printableByte(heaviest[k]));
  }
  if (heaviest.size() > BOX_BYTES) label += " ...";
  return label + "\\n" + prefix + "...";
}

std::string caption(const ViewSubject& subject, const FoldedTree& folded) {
  std::string lines = escaped(validUtf8(subject.treeLine, "?"));
  if (subject.counted) lines += "\\n" + escaped(validUtf8(subject.textLine, "?"));
  bool absent = false;
  bool light = false;
  for (const std::int16_t index : folded.order) {
    absent = absent || (folded.drawn[index] && folded.folded[index] == FoldReason::Absent);
    light = light || (folded.drawn[index] && folded.folded[index] != FoldReason::None &&
                      folded.folded[index] != FoldReason::Absent);
  }
  if (absent && subject.fitted) {
    lines += "\\nThe bytes the text lacks weigh 0: the build joins them first, so they sink to the bottom.";
  }
  if (light) {
    lines += "\\n" + std::to_string(folded.drawnLeaves) + " of " + std::to_string(folded.allLeaves) +
             " leaves drawn; each box is a folded subtree: its bytes, " +
             (subject.counted ? "their weight, the heaviest" : "those of the shortest codes") +
             " and the code they all begin with.";
  }
  return lines;
}

}  // namespace

int dotView(const ViewOptions& options) {
  const ViewSubject subject = viewSubject(options);
  const CodeStrings codes = viewCodes(subject.tree);
  const FoldedTree folded = foldTree(subject, options.top, options.depth);

  // Graphviz reads UTF-8 alone, and a file name may hold any bytes.
  std::printf("// %s\n", validUtf8(subject.treeLine, "?").c_str());
  if (subject.counted) std::printf("// %s\n", validUtf8(subject.textLine, "?").c_str());
  std::printf("digraph huffman {\n");
  std::printf("  graph [ordering=out, nodesep=0.12, ranksep=0.25, fontsize=10, labelloc=t, label=\"%s\"];\n",
              caption(subject, folded).c_str());
  std::printf("  node [shape=point, width=0.07];\n");
  std::printf("  edge [arrowhead=none, fontsize=8, fontcolor=gray40];\n");
  for (const std::int16_t index : folded.order) {
    if (!folded.drawn[index]) continue;
    const arrayTreeNode& node = subject.tree.arrayTree[index];
    if (folded.folded[index] != FoldReason::None) {
      std::printf("  n%d [shape=box, style=dashed, fontsize=8, width=0, height=0, margin=0.04, label=\"%s\"];\n", index,
                  boxLabel(subject, folded, index, codes).c_str());
      continue;
    }
    if (!inRange(node.Left) && !inRange(node.Right)) {
      const int byte = static_cast<unsigned char>(node.Node);
      const std::string shown = escaped(printableByte(byte));
      if (subject.counted) {
        std::printf("  n%d [shape=box, fontsize=9, width=0, height=0, margin=0.03%s, label=\"%s %" PRIu64 "\\n%s\"];\n",
                    index, folded.weight[index] == 0 ? ", style=dashed" : "", shown.c_str(), folded.weight[index],
                    codes[byte].c_str());
      } else {
        std::printf("  n%d [shape=box, fontsize=9, width=0, height=0, margin=0.03, label=\"%s\\n%s\"];\n", index,
                    shown.c_str(), codes[byte].c_str());
      }
      continue;
    }
    if (subject.counted) {
      std::printf("  n%d [shape=ellipse, fontsize=8, width=0, height=0, margin=0.02, label=\"%" PRIu64 "\"];\n", index,
                  folded.weight[index]);
    }
    const std::int16_t children[2] = {node.Left, node.Right};
    for (int side = 0; side < 2; ++side) {
      if (!inRange(children[side])) continue;
      std::printf("  n%d -> n%d [label=\"%d\"];\n", index, children[side], side);
    }
  }
  std::printf("}\n");
  return 0;
}

}  // namespace huff
