// huffdump html: the page of treepage.html with the tree's data in place of
// its marker, as JSON.  Everything a number on the page comes from is worked
// out here, by the same functions as the text views (the table's rows, the
// lengths, the folds of treefold.h, the codes), so the page and `huffdump
// table` cannot disagree; the page's script only draws and reacts.
//
// The JSON stands inside a script element, so every '<', '>' and '&' is
// written as an escape and no text of a file name can end the element; names
// are made valid UTF-8 first.  A large tree starts folded as dot --top folds
// it, since a phone cannot show 256 leaves side by side; the reader opens the
// folds on the page.
#include "programs/huffdump/htmlview.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "programs/huffdump/lengthsview.h"
#include "programs/huffdump/tableview.h"
#include "programs/huffdump/treefold.h"
#include "treepage.inc"

namespace huff {

namespace {

// A page drawn with more leaves than this starts with the heaviest folded open only.
constexpr int PAGE_UNFOLDED_LEAVES = 64;
constexpr int PAGE_TOP_LEAVES = 32;
// Bytes a folded box names, heaviest first.
constexpr std::size_t BOX_BYTES = 4;

class Json {
 public:
  void raw(const char* text) { out_ += text; }
  void number(std::uint64_t value) { out_ += std::to_string(value); }
  void integer(int value) { out_ += std::to_string(value); }
  void real(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    out_ += text;
  }
  void string(const std::string& text) {
    out_ += '"';
    for (const char c : validUtf8(text, "\xEF\xBF\xBD")) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out_ += '\\';
        out_ += c;
      } else if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", byte);
        out_ += escape;
      } else {
        out_ += c;
      }
    }
    out_ += '"';
  }
  void key(const char* name) {
    string(name);
    out_ += ':';
  }
  const std::string& text() const { return out_; }

 private:
  std::string out_;
};

// [left, right, byte, weight, fold, heaviest] for every node, in preorder,
// the links being places in that order.
void writeNodes(Json* json, const ViewSubject& subject, const FoldedTree& folded) {
  std::vector<int> place(TREE_NODES, -1);
  for (std::size_t k = 0; k < folded.order.size(); ++k) place[folded.order[k]] = static_cast<int>(k);
  json->key("nodes");
  json->raw("[");
  for (std::size_t k = 0; k < folded.order.size(); ++k) {
    const std::int16_t index = folded.order[k];
    const arrayTreeNode& node = subject.tree.arrayTree[index];
    const bool leaf = !inRange(node.Left) && !inRange(node.Right);
    json->raw(k > 0 ? ",[" : "[");
    json->integer(inRange(node.Left) ? place[node.Left] : -1);
    json->raw(",");
    json->integer(inRange(node.Right) ? place[node.Right] : -1);
    json->raw(",");
    json->integer(leaf ? static_cast<unsigned char>(node.Node) : -1);
    json->raw(",");
    json->number(folded.weight[index]);
    json->raw(",");
    // A node below a fold starts folded too, should its fold be opened.
    json->integer(leaf ? 0 : static_cast<int>(folded.drawn[index] ? folded.folded[index] : FoldReason::Light));
    if (!leaf) {
      json->raw(",[");
      const std::vector<int> heaviest = bytesBelow(subject, folded, index);
      for (std::size_t b = 0; b < heaviest.size() && b < BOX_BYTES; ++b) {
        if (b > 0) json->raw(",");
        json->integer(heaviest[b]);
      }
      json->raw("]");
    }
    json->raw("]");
  }
  json->raw("]");
}

void writeTable(Json* json, const ViewSubject& subject) {
  const TableRows table = tableRows(subject, false);
  json->key("table");
  json->raw("{");
  json->key("rows");
  json->raw("[");
  for (std::size_t k = 0; k < table.rows.size(); ++k) {
    const TableRow& row = table.rows[k];
    json->raw(k > 0 ? ",[" : "[");
    json->integer(row.byte);
    json->raw(",");
    json->number(row.count);
    json->raw(",");
    json->real(row.share);
    json->raw(",");
    json->real(row.surprise);
    json->raw(",");
    json->string(row.code);
    json->raw(",");
    json->number(row.bits);
    json->raw("]");
  }
  json->raw("],");
  json->key("folded");
  json->raw("[");
  json->integer(table.foldedBytes);
  json->raw(",");
  json->number(table.foldedShortest);
  json->raw(",");
  json->number(table.foldedLongest);
  json->raw("],");
  json->key("total");
  json->number(table.total);
  json->raw(",");
  json->key("bits");
  json->number(table.bits);
  json->raw(",");
  json->key("uncoded");
  json->number(table.uncoded);
  json->raw(",");
  json->key("entropy");
  json->real(table.entropy);
  json->raw("}");
}

void writeLengths(Json* json, const ViewSubject& subject) {
  json->key("lengths");
  json->raw("[");
  bool first = true;
  for (const LengthRow& row : lengthRows(subject)) {
    json->raw(first ? "[" : ",[");
    first = false;
    json->number(row.length);
    json->raw(",");
    json->number(row.lastLength);
    json->raw(",");
    json->integer(row.bytes);
    json->raw(",");
    json->number(row.count);
    json->raw("]");
  }
  json->raw("]");
}

}  // namespace

int htmlView(const ViewOptions& options) {
  const ViewSubject subject = viewSubject(options);
  FoldedTree folded = foldTree(subject, options.top, options.depth);
  if (options.top == 0 && options.depth < 0 && folded.drawnLeaves > PAGE_UNFOLDED_LEAVES) {
    folded = foldTree(subject, PAGE_TOP_LEAVES, -1);
  }
  const CodeStrings codes = viewCodes(subject.tree);

  Json json;
  json.raw("{");
  json.key("treeLine");
  json.string(subject.treeLine);
  json.raw(",");
  json.key("textLine");
  json.string(subject.textLine);
  json.raw(",");
  json.key("textName");
  json.string(subject.textName);
  json.raw(",");
  json.key("counted");
  json.raw(subject.counted ? "true" : "false");
  json.raw(",");
  json.key("total");
  json.number(totalOf(subject.counts));
  json.raw(",");
  json.key("labels");
  json.raw("[");
  for (int byte = 0; byte < 256; ++byte) {
    if (byte > 0) json.raw(",");
    json.string(printableByte(byte));
  }
  json.raw("],");
  json.key("codes");
  json.raw("[");
  for (int byte = 0; byte < 256; ++byte) {
    if (byte > 0) json.raw(",");
    json.string(codes[byte]);
  }
  json.raw("],");
  writeNodes(&json, subject, folded);
  json.raw(",");
  writeTable(&json, subject);
  json.raw(",");
  writeLengths(&json, subject);
  json.raw("}");

  std::fputs(TREE_PAGE_HEAD, stdout);
  std::fputs(json.text().c_str(), stdout);
  std::fputs(TREE_PAGE_TAIL, stdout);
  return 0;
}

}  // namespace huff
