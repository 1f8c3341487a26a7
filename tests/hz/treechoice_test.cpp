// The tree an .hz file gets: the one asked for, or, of those that the request
// leaves open, the tree of the smaller file.
#include <gtest/gtest.h>

#include <string>

#include "codec/mytree.h"
#include "huffman/fittree.h"
#include "hz/treechoice.h"
#include "huffman/codelengths.h"
#include "hz_test_support.h"
#include "support/english_text.h"
#include "support/shipped_tree.h"

namespace {

using huff::HzTreeKind;

TEST(TreeChoiceTest, TakesWhatIsAskedOrTheTreeOfTheSmallerFile) {
  const std::string english = textOf(testtext::englishLikeText(300000, 3));
  huff::arrayTree fileTree;
  // A tree fitted to counts of 'a' and 'b' alone, neither of which occurs in "tiny". Choosing it
  // for that text must still succeed, because a named tree is taken as asked.
  huff::FrequencyTable fileCounts{};
  fileCounts['a'] = 1;
  fileCounts['b'] = 2;
  EXPECT_FALSE(huff::fitArrayTree(fileCounts, &fileTree).failed());
  struct Case {
    const char* name;
    std::string text;
    HzTreeKind asked;
    HzTreeKind kind;
  };
  // Each case gives the kind asked for and then the kind expected. They differ in the first three,
  // where the text is empty or tiny and the built-in tree wins over frames or a fitted tree.
  const Case cases[] = {
      {"an empty text in frames keeps the version-1 file", "", HzTreeKind::Framed, HzTreeKind::Builtin},
      {"a tiny text in frames", testsupport::builtinTinyText(), HzTreeKind::Framed, HzTreeKind::Builtin},
      {"a tiny text, which a fitted tree's header outweighs", testsupport::builtinTinyText(), HzTreeKind::Fitted,
       HzTreeKind::Builtin},
      {"English in frames", english, HzTreeKind::Framed, HzTreeKind::Framed},
      {"English with one tree", english, HzTreeKind::Fitted, HzTreeKind::Fitted},
      {"English with the built-in tree asked for", english, HzTreeKind::Builtin, HzTreeKind::Builtin},
      {"a tree file asked for", "tiny", HzTreeKind::Named, HzTreeKind::Named},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream in = streamOf(c.text);
    huff::HzTextScan scan;
    ASSERT_FALSE(scanOf(in, &scan, c.asked == HzTreeKind::Framed).failed());
    huff::HzTreeChoice choice;
    ASSERT_FALSE(huff::hzChooseTree(scan, c.asked, fileTree, &choice).failed());
    EXPECT_EQ(choice.kind, c.kind);
    // The built-in tree stands unless the expected kind replaces it. For Framed it is only a
    // placeholder, as that case skips the comparison below.
    huff::arrayTree expected = huff::mytree_data;
    if (c.kind == HzTreeKind::Named) expected = fileTree;
    if (c.kind == HzTreeKind::Fitted) {
      // Fitted from the counts of the same scan that the choice was made from, so both fits start
      // from equal input.
      EXPECT_FALSE(huff::fitArrayTree(scan.counts, &expected).failed());
    }
    if (c.kind != HzTreeKind::Framed) {
      // Compares code lengths and not nodes: two trees may number their nodes differently and
      // still give each byte a code of the same length.
      EXPECT_EQ(huff::codeLengthsOfTree(choice.tree), huff::codeLengthsOfTree(expected));
    }
  }
}

}  // namespace
