// Dispatch of the huffdump views (see views.h).
#include "programs/huffdump/views.h"

#include <cstdio>
#include <cstring>

#include "programs/huffdump/dotview.h"
#include "programs/huffdump/lengthsview.h"
#include "programs/huffdump/statview.h"
#include "programs/huffdump/tableview.h"

namespace huff {

// Turns a command word into a call of the view that serves it. Both public functions look the word
// up in VIEWS through viewNamed, so one row there makes a view known, limits its arguments and
// names the function to run. This help text is kept apart from that table, so a new view needs an
// entry in both.
const char huffdumpViewsUsage[] =
    "  stat TEXT [TREE]       size, entropy and packed sizes of TEXT with the built-in tree,\n"
    "                         a tree fitted to TEXT and TREE\n"
    "  stat FILE.hz           the frames of an .hz file: each one's tree, sizes and cost\n"
    "  table [TREE] [TEXT]    one line a byte: value, character, count in TEXT, code length, code\n"
    "  dot [TREE] [TEXT]      the tree as Graphviz source; with TEXT, unused subtrees pruned\n"
    "  lengths [TREE] [TEXT]  a histogram of code lengths: bytes, and share of TEXT\n"
    "  (a TREE of \"\" or - is the built-in tree)\n";

namespace {

// The limits count only what follows the command word. The order of first and second is the view's
// own: statView takes the text first, tableView and lengthsView the tree.
struct View {
  const char* name;
  int minArguments;
  int maxArguments;
  const char* usage;
  int (*run)(const char* first, const char* second);
};

const View VIEWS[] = {
    {"stat", 1, 2, "stat TEXT [TREE] | stat FILE.hz", statView},
    {"table", 0, 2, "table [TREE] [TEXT]", tableView},
    {"dot", 0, 2, "dot [TREE] [TEXT]", dotView},
    {"lengths", 0, 2, "lengths [TREE] [TEXT]", lengthsView},
};

const View* viewNamed(const char* command) {
  for (const View& view : VIEWS) {
    if (std::strcmp(view.name, command) == 0) return &view;
  }
  return nullptr;
}

}  // namespace

bool isHuffdumpView(const char* command) { return viewNamed(command) != nullptr; }

int huffdumpView(int argc, char** argv) {
  const View* view = viewNamed(argv[1]);
  // The program name and the command are left out: huffdump stat a b has argc 4, so 2 arguments,
  // the most stat takes.
  const int arguments = argc - 2;
  if (view == nullptr || arguments < view->minArguments || arguments > view->maxArguments) {
    std::fprintf(stderr, "usage: huffdump %s\n", view != nullptr ? view->usage : "COMMAND [FILE]");
    return 2;
  }
  // An argument left out is passed as null, which the views test for.
  return view->run(arguments >= 1 ? argv[2] : nullptr, arguments >= 2 ? argv[3] : nullptr);
}

}  // namespace huff
