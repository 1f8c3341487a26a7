// Dispatch of the huffdump views (see views.h): each view's files and the
// options it takes, read in one place so that every view reads them alike.
// Options may come before, between or after the files; "--" ends them.
#include "programs/huffdump/views.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "programs/huffdump/dotview.h"
#include "programs/huffdump/htmlview.h"
#include "programs/huffdump/lengthsview.h"
#include "programs/huffdump/splitview.h"
#include "programs/huffdump/statview.h"
#include "programs/huffdump/stepsview.h"
#include "programs/huffdump/tableview.h"
#include "programs/huffdump/view_support.h"

namespace huff {

// The extern declaration in views.h, included above, is what lets other files link to this array:
// a const at namespace scope is otherwise private to its own file. Nothing ties the text to VIEWS,
// so a change to a view's files or options has to be made in both places.
const char huffdumpViewsUsage[] =
    "  stat TEXT [TREE]       size, entropy and packed sizes of TEXT with the built-in tree,\n"
    "                         a tree fitted to TEXT and TREE\n"
    "  stat FILE.hz           the frames of an .hz file: each one's tree, sizes and cost\n"
    "  table [TREE] [TEXT]    one line a byte: count, share, -log2 p, code length, bits, code,\n"
    "                         and the entropy bound (--all: the bytes TEXT lacks too)\n"
    "  dot [TREE] [TEXT]      the tree as Graphviz source, with weights and counts\n"
    "                         (--top N: the N heaviest leaves, the rest folded; --depth N)\n"
    "  lengths [TREE] [TEXT]  a histogram of code lengths: bytes, and share of TEXT\n"
    "  steps TEXT             the merges that build the tree of TEXT, in order, with their\n"
    "                         weights and the tie rule that chose them (--all: every one)\n"
    "  split PACKED [TREE]    the bits of a packed file split at each code, with its byte\n"
    "  html [TREE] [TEXT]     a page to explore the tree in a browser (--top N, --depth N)\n"
    "  A single FILE is a tree file, or a text shown with the tree generate mode fits to it;\n"
    "  a TREE is a tree file, \"\" or - for the built-in tree, or a text to fit one to;\n"
    "  --tree FILE or --builtin names the tree outright, and every FILE is then a text;\n"
    "  --fitted takes the one FILE as a text, whatever it holds.\n";

namespace {

// Each value is a bit of its own, so that a view's row can join several with | and readOptions can
// test each one with &.
enum ViewOption : unsigned {
  TREE_OPTIONS = 1,  // --tree FILE, --builtin
  FOLD_OPTIONS = 2,  // --top N, --depth N
  ALL_OPTION = 4,    // --all
  FIT_OPTION = 8,    // --fitted
};

struct View {
  const char* name;
  int minFiles;
  int maxFiles;  // with --tree or --builtin, one fewer
  unsigned options;
  const char* usage;
  int (*run)(const ViewOptions& options);
};

// A view is reachable only through its row here: its name is matched against argv[1], its limits
// and option bits drive readOptions, and its function is called last.
const View VIEWS[] = {
    {"stat", 1, 2, TREE_OPTIONS, "stat TEXT [TREE] | stat FILE.hz", statView},
    {"table", 0, 2, TREE_OPTIONS | FIT_OPTION | ALL_OPTION,
     "table [--all] [--tree FILE | --builtin | --fitted] [TREE] [TEXT]", tableView},
    {"dot", 0, 2, TREE_OPTIONS | FIT_OPTION | FOLD_OPTIONS,
     "dot [--top N] [--depth N] [--tree FILE | --builtin | --fitted] [TREE] [TEXT]", dotView},
    {"lengths", 0, 2, TREE_OPTIONS | FIT_OPTION, "lengths [--tree FILE | --builtin | --fitted] [TREE] [TEXT]",
     lengthsView},
    {"steps", 1, 1, ALL_OPTION, "steps [--all] TEXT", stepsView},
    {"split", 1, 2, TREE_OPTIONS, "split [--tree FILE | --builtin] PACKED [TREE]", splitView},
    {"html", 0, 2, TREE_OPTIONS | FIT_OPTION | FOLD_OPTIONS,
     "html [--top N] [--depth N] [--tree FILE | --builtin | --fitted] [TREE] [TEXT]", htmlView},
};

const View* viewNamed(const char* command) {
  for (const View& view : VIEWS) {
    if (std::strcmp(view.name, command) == 0) return &view;
  }
  return nullptr;
}

// A whole number from low to high, or -1.
int numberIn(const char* text, int low, int high) {
  // Requiring a digit first turns away the null of a missing value, an empty value, a sign, and
  // the leading spaces strtol would skip.
  if (text == nullptr || *text < '0' || *text > '9') return -1;
  // strtol sets errno on overflow but does not clear it on success, so an older error would
  // otherwise look like one of this call.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // The end check refuses "5x", and the range check comes before the cast so that a long too big
  // for an int is never narrowed.
  if (errno != 0 || *end != '\0' || value < low || value > high) return -1;
  return static_cast<int>(value);
}

// The value of an option: "--top=5" or "--top 5".
const char* optionValue(const char* argument, std::size_t nameLength, int* at, int argc, char** argv) {
  // "--tree=" gives an empty string rather than null, so it still counts as a value given.
  if (argument[nameLength] == '=') return argument + nameLength + 1;
  // Null when the option is the last argument and has no value after it.
  if (argument[nameLength] != '\0' || *at + 1 >= argc) return nullptr;
  // Moving the caller's index on keeps its loop from reading the value again as a file. The next
  // argument is taken whatever it looks like, even with leading dashes.
  return argv[++*at];
}

bool isOption(const char* argument, const char* name) {
  const std::size_t length = std::strlen(name);
  // The character after the name must end it, so "--topmost" does not pass for "--top".
  return std::strncmp(argument, name, length) == 0 && (argument[length] == '\0' || argument[length] == '=');
}

// False for an option the view does not take, a value out of range, or
// --tree beside --builtin.
bool readOptions(const View& view, int argc, char** argv, ViewOptions* options) {
  bool filesOnly = false;
  // Starts at 2, past the program's name and the view's command.
  for (int at = 2; at < argc; ++at) {
    const char* argument = argv[at];
    if (filesOnly || argument[0] != '-' || argument[1] != '-') {
      options->files.push_back(argument);  // "-" alone is a file: the built-in tree
      continue;
    }
    if (std::strcmp(argument, "--") == 0) {
      filesOnly = true;
    } else if ((view.options & TREE_OPTIONS) != 0 && isOption(argument, "--tree")) {
      // The 6 is the length of "--tree", as 5 and 7 below are those of "--top" and "--depth";
      // optionValue looks for the '=' or the end at that place.
      options->treeFile = optionValue(argument, 6, &at, argc, argv);
      if (options->treeFile == nullptr) return false;
    } else if ((view.options & TREE_OPTIONS) != 0 && std::strcmp(argument, "--builtin") == 0) {
      options->builtin = true;
    } else if ((view.options & FIT_OPTION) != 0 && std::strcmp(argument, "--fitted") == 0) {
      options->fitted = true;
    } else if ((view.options & FOLD_OPTIONS) != 0 && isOption(argument, "--top")) {
      // The lowest value is 1, so 0, the default that draws all leaves, cannot be asked for by
      // number.
      options->top = numberIn(optionValue(argument, 5, &at, argc, argv), 1, INT_MAX);
      if (options->top < 0) return false;
    } else if ((view.options & FOLD_OPTIONS) != 0 && isOption(argument, "--depth")) {
      options->depth = numberIn(optionValue(argument, 7, &at, argc, argv), 0, INT_MAX);
      if (options->depth < 0) return false;
    } else if ((view.options & ALL_OPTION) != 0 && std::strcmp(argument, "--all") == 0) {
      options->all = true;
    } else {
      // An option of another view ends here too, since its bit is missing from this view's mask.
      return false;
    }
  }
  const bool treeNamed = options->treeFile != nullptr || options->builtin;
  // The bools add up as 0 or 1 each, so two different ways of naming the tree are refused, while
  // the same one repeated passes.
  if ((options->treeFile != nullptr) + options->builtin + options->fitted > 1) return false;
  const int files = static_cast<int>(options->files.size());
  // The tree fitted to the text, which must then be given.
  if (options->fitted) return files == 1;
  // With --builtin, table takes at most 2 - 1 = 1 file, the text. For stat the limit stays 2 here,
  // and the next check refuses a second file.
  const int maxFiles = treeNamed && view.minFiles == 0 ? view.maxFiles - 1 : view.maxFiles;
  // stat and split take their tree in the place of their second file.
  if (treeNamed && view.minFiles > 0 && files > view.minFiles) return false;
  return files >= view.minFiles && files <= maxFiles;
}

}  // namespace

bool isHuffdumpView(const char* command) { return viewNamed(command) != nullptr; }

// argv[1] must be present, as it is compared without a look at argc. The file names in options
// point into argv, which has to outlive the view's run.
int huffdumpView(int argc, char** argv) {
  const View* view = viewNamed(argv[1]);
  ViewOptions options;
  // The null test comes first, so that readOptions is given a real view; the usage line below
  // tells the two failures apart by the same pointer.
  if (view == nullptr || !readOptions(*view, argc, argv, &options)) {
    std::fprintf(stderr, "usage: huffdump %s\n", view != nullptr ? view->usage : "COMMAND [FILE]");
    return 2;
  }
  return view->run(options);
}

}  // namespace huff
