// Parsing the command line (see options.h).  Modes do not combine: -l wins
// over -t, and -t over -d, as in gzip.  Of -k and --rm the last one given
// holds, as in zstd.
#include "programs/huffz/options.h"

#include <cstring>
#include <string_view>

#include "huff/huff.h"

namespace huff {

// Turns the command line into one HuffzOptions and refuses combinations that make no sense. The
// program name is applied first, then the arguments are walked once from left to right, with long
// options and short clusters handled by separate parsers that fill the same struct and move the
// shared argument index past a value they take. The combination checks run last, over the finished
// struct, so a conflict is found in whatever order its options came. Errors travel as strings:
// empty means success, and the first message ends the parse with the struct partly filled, so the
// caller must test the result before using the options.
const char huffzUsage[] =
    "usage: huffz [OPTION]... [FILE]...\n"
    "Compress each FILE into FILE.hz, or with -d expand FILE.hz into FILE.\n"
    "With no FILE, or when FILE is -, read standard input and write standard output.\n"
    "Run as unhuffz it expands (-d), as huffzcat it expands to standard output (-dc).\n"
    "The input is kept, as zstd keeps it (gzip removes it): --rm removes it.\n"
    "\n"
    "  -d, --decompress   expand (also --uncompress)\n"
    "  -c, --stdout       write to standard output and keep the input\n"
    "                     (also --to-stdout)\n"
    "  -o, --output=NAME  write the output of the single input to NAME\n"
    "  -f, --force        overwrite outputs; write compressed data to a terminal;\n"
    "                     read symbolic links and other files that are not regular;\n"
    "                     with -dc, pass data that is not .hz through as it is\n"
    "  -k, --keep         keep the input (the default)\n"
    "      --rm           remove the input once its output is complete\n"
    "  -r, --recursive    go into folders: every regular file below them; a file\n"
    "                     whose FILE.hz already holds it is left as it is\n"
    "  -S, --suffix=SUF   use the suffix SUF in place of .hz\n"
    "  -t, --test         check that each FILE expands to what it was packed from\n"
    "  -l, --list         list packed and original sizes, space saved and tree of\n"
    "                     each FILE (with -v also its frames and CRC-32)\n"
    "  -v, --verbose      one line for each FILE: sizes and space saved\n"
    "  -q, --quiet        no warnings and no progress line\n"
    "      --no-progress  no progress line (else shown on a terminal past 64 MiB)\n"
    "  -T, --threads=N    use N threads (0: one for each core)\n"
    "  -D, --tree FILE    compress with the tree file FILE, naming it in each output\n"
    "                     in place of carrying it; expand such files with it\n"
    "      --builtin      compress with the built-in tree\n"
    "      --one-tree     one tree fitted to the whole file (a version-1 file)\n"
    "      --type=TYPE    pack the values of an array of numbers: u8 (as it is),\n"
    "                     i16, u16, f16, bf16, i32, u32, f32, i64, u64, f64, with be\n"
    "                     appended for big-endian (f32be); by default each file's\n"
    "                     header (.npy, .safetensors, WAV) or a trial chooses\n"
    "      --delta        difference the values first\n"
    "  -1 ... -9          the level: -1 (--fast) the fastest, one tree per 32 MiB,\n"
    "                     -9 (--best) the smallest, the finest cuts; -6 by default\n"
    "      --fast=N       zstd's faster levels: -1, the fastest huffz has\n"
    "      --index        end each file with a seek table, so that any stretch of it\n"
    "                     expands alone (by default where it costs under 0.01%)\n"
    "      --no-index     write no seek table\n"
    "      --range=START:LENGTH\n"
    "                     with -dc (or -d -o NAME), expand only LENGTH bytes of the\n"
    "                     text from byte START, each stretch expanded checked\n"
    "  -n, --no-name      accepted for gzip's scripts: a .hz file holds no name\n"
    "  -N, --name         and no time, so its bytes depend on the data alone, and\n"
    "                     an output takes its times from the input file itself\n"
    "  -b[#] FILE...      benchmark in memory: the ratio and the speeds at level #\n"
    "                     (the default level by default), up to the level of -e#;\n"
    "                     each level coded for at least the seconds of -i# (3)\n"
    "      --train FILE... -o TREE\n"
    "                     write the tree file TREE fitted to all the FILEs' bytes,\n"
    "                     with a code of at most 16 bits for every byte value\n"
    "  -h, --help         show this help\n"
    "  -V, --version      show the version\n"
    "\n"
    "Long options may be shortened to any start that names one alone (--decomp).\n"
    "By default each file is cut into frames where its statistics change, each\n"
    "coded with a tree fitted to its own bytes, or with the built-in tree where\n"
    "that makes the smaller file.\n"
    "exit status: 0 done, 1 an error, 2 a warning (an input ignored) and no error\n";

namespace {

// Zero is a valid count and is stored as such, which keeps it apart from an unset -T. Leading
// zeros pass within the four characters: 0004 gives 4, while 00004 is refused for its length.
std::string parseThreads(std::string_view text, HuffzOptions* options) {
  unsigned value = 0;
  // Four digits keep value at 9999 or less, so the comparison with the limit can be relied on. The
  // loop still runs over longer or malformed text, where value may wrap; that is defined for
  // unsigned, and valid is already false or becomes so.
  bool valid = !text.empty() && text.size() <= 4;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') valid = false;
    value = value * 10 + static_cast<unsigned>(digit - '0');
  }
  if (!valid || value > huff::hz::MAX_THREADS) {
    return "-T takes a number of threads from 0 to " + std::to_string(huff::hz::MAX_THREADS) + ", not '" +
           std::string(text) + "'";
  }
  options->threads = value;
  return "";
}

void setMode(HuffzOptions* options, HuffzMode mode) {
  // The mode can only rise in the order of the enumerators, Compress, Decompress, Test, List, so
  // -l -d and -d -l both end as List. Reordering HuffzMode would change which option wins.
  if (static_cast<int>(mode) > static_cast<int>(options->mode)) options->mode = mode;
}

// A flag of one letter; false when the letter is none of them.
bool takeFlag(char letter, HuffzOptions* options) {
  // Serves both spellings: parseShort passes the letter typed, parseLong the letter of a Flag
  // entry in the table. Setting the same flag twice does no harm.
  switch (letter) {
    case 'd': setMode(options, HuffzMode::Decompress); return true;
    case 't': setMode(options, HuffzMode::Test); return true;
    case 'l': setMode(options, HuffzMode::List); return true;
    case 'c': options->toStdout = true; return true;
    case 'f': options->force = true; return true;
    // Clears what --rm sets, and --rm sets it again, which is how the later of the two holds.
    case 'k': options->removeInput = false; return true;
    case 'v': options->verbose = true; return true;
    case 'q': options->quiet = true; return true;
    case 'r': options->recursive = true; return true;
    case 'h': options->help = true; return true;
    case 'V': options->version = true; return true;
    // gzip's -n and -N say whether its file keeps the original's name and
    // time; a .hz file keeps neither, so both leave it as it is.
    case 'n':
    case 'N': return true;
    default: return false;
  }
}

// The long options, each once: a flag that stands for a short one, or one of
// its own with no value, a value, or a value that may follow "=".
enum class LongKind { Flag, Plain, Valued, MaybeValued };

struct LongOption {
  // Written without the leading dashes, since findLong compares it with the text after them.
  const char* name;
  LongKind kind;
  char letter = 0;  // Flag: the short flag it stands for
};

// Each Plain, Valued or MaybeValued name needs a branch of its own in parseLong; without one the
// option would be accepted and do nothing. A new name can also make an abbreviation ambiguous that
// fits one name now.
constexpr LongOption LONG_OPTIONS[] = {
    {"decompress", LongKind::Flag, 'd'}, {"uncompress", LongKind::Flag, 'd'},
    {"test", LongKind::Flag, 't'},       {"list", LongKind::Flag, 'l'},
    {"stdout", LongKind::Flag, 'c'},     {"to-stdout", LongKind::Flag, 'c'},
    {"force", LongKind::Flag, 'f'},      {"keep", LongKind::Flag, 'k'},
    {"verbose", LongKind::Flag, 'v'},    {"quiet", LongKind::Flag, 'q'},
    {"help", LongKind::Flag, 'h'},       {"version", LongKind::Flag, 'V'},
    {"recursive", LongKind::Flag, 'r'},  {"no-name", LongKind::Flag, 'n'},
    {"name", LongKind::Flag, 'N'},       {"tree", LongKind::Valued},
    {"threads", LongKind::Valued},       {"output", LongKind::Valued},
    {"suffix", LongKind::Valued},        {"rm", LongKind::Plain},
    {"builtin", LongKind::Plain},        {"one-tree", LongKind::Plain},
    {"train", LongKind::Plain},          {"best", LongKind::Plain},
    {"type", LongKind::Valued},          {"delta", LongKind::Plain},
    {"no-progress", LongKind::Plain},    {"fast", LongKind::MaybeValued},
    {"index", LongKind::Plain},          {"no-index", LongKind::Plain},
    {"range", LongKind::Valued},
};

// The option a name stands for: the one of that name, or else the one it is
// the start of, as getopt_long takes "--decomp" for "--decompress".  An
// abbreviation that fits several is refused, and said with them all.
const LongOption* findLong(std::string_view name, std::string* ambiguous) {
  const LongOption* found = nullptr;
  int matches = 0;
  std::string candidates;
  for (const LongOption& option : LONG_OPTIONS) {
    // A whole name wins at once, even after shorter matches were counted, so a name that is the
    // start of another could still be typed in full.
    if (name == option.name) return &option;
    // The empty name is ruled out because it begins every entry: --=x is then reported as unknown,
    // not as ambiguous among the whole table.
    if (name.empty() || std::string_view(option.name).substr(0, name.size()) != name) continue;
    // The count goes up inside the test, so the first candidate gets no comma. For --ver the list
    // becomes "--verbose, --version".
    candidates += std::string(matches++ > 0 ? ", " : "") + "--" + option.name;
    found = &option;
  }
  if (matches > 1) *ambiguous = "option --" + std::string(name) + " is ambiguous (" + candidates + ")";
  // Null stands for no match and for several alike; the caller tells them apart by whether
  // ambiguous was filled, and so has to look at that first.
  return matches == 1 ? found : nullptr;
}

// gzip's rule: a suffix that is not empty and names no folder.
std::string parseSuffix(std::string_view text, HuffzOptions* options) {
  if (text.empty() || text.find('/') != std::string_view::npos) {
    return "-S takes a suffix that is not empty and has no '/', not '" + std::string(text) + "'";
  }
  options->suffix = text;
  return "";
}

// zstd's --fast=N asks for levels faster than its first; huffz has none
// faster than -1, which it takes.
std::string parseFast(std::optional<std::string_view> value, HuffzOptions* options) {
  // The number is checked for form but not kept: --fast, --fast=1 and --fast=50 all set the same
  // level.
  if (value) {
    const bool digits =
        !value->empty() && value->size() <= 9 && value->find_first_not_of("0123456789") == std::string_view::npos;
    // Text made of zeros alone has no character other than '0' and is refused, so 0 and 000 fail
    // while 007 passes.
    if (!digits || value->find_first_not_of('0') == std::string_view::npos) {
      return "--fast=N takes a number of 1 or more, not '" + std::string(*value) + "'";
    }
  }
  options->level = hz::LEVEL_FASTEST;
  return "";
}

// START:LENGTH, two numbers of bytes.
std::string parseRange(std::string_view text, HuffzOptions* options) {
  // Nineteen digits are the most that fit in 64 bits whatever they are: 9999999999999999999 is
  // below 2^64, about 1.8 * 10^19, while twenty digits could overflow.
  const auto number = [](std::string_view digits, std::uint64_t* value) {
    if (digits.empty() || digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
      return false;
    }
    *value = 0;
    for (const char digit : digits) *value = *value * 10 + static_cast<std::uint64_t>(digit - '0');
    return true;
  };
  // The first colon divides the text. 100:50 gives start 100 and length 50; in 1:2:3 the second
  // part is "2:3", which is no number, so the whole is refused. A length of 0 is accepted here.
  const std::size_t colon = text.find(':');
  // Filled apart from the options, so a range whose second number is bad leaves them as they were.
  HuffzRange range;
  if (colon == std::string_view::npos || !number(text.substr(0, colon), &range.start) ||
      !number(text.substr(colon + 1), &range.length)) {
    return "--range takes START:LENGTH, two numbers of bytes, not '" + std::string(text) + "'";
  }
  options->range = range;
  return "";
}

// A long option, its value (after "=" or in the next argument) taken when it
// has one.  An option that is not known is said as it was given.
std::string parseLong(std::string_view option, int argc, char** argv, int* at, HuffzOptions* options) {
  // An absent value and an empty one stay distinct: --tree leaves value unset and looks to the
  // next argument, while --tree= holds an empty string that is refused further on. The first "="
  // divides, so --output=a=b names the file a=b.
  std::string_view typed = option;
  std::optional<std::string_view> value;
  if (const std::size_t equals = option.find('='); equals != std::string_view::npos) {
    typed = option.substr(0, equals);
    value = option.substr(equals + 1);
  }
  std::string ambiguous;
  const LongOption* known = findLong(typed, &ambiguous);
  if (!ambiguous.empty()) return ambiguous;
  if (known == nullptr) return "unknown option --" + std::string(option);
  // The name from the table, not the typed one, so that abbreviations reach the right branch below
  // and messages show the full name.
  const std::string_view name = known->name;
  // The next argument is taken whatever it looks like, even with a leading dash, and moving at
  // keeps the main loop from reading it again. MaybeValued is left out on purpose: in --fast 3 the
  // 3 is a file name.
  if (known->kind == LongKind::Valued && !value) {
    if (*at + 1 >= argc) return "--" + std::string(name) + " needs a value";
    value = argv[++*at];
  }
  if ((known->kind == LongKind::Flag || known->kind == LongKind::Plain) && value) {
    return "--" + std::string(name) + " takes no value";
  }
  if (known->kind == LongKind::Flag) {
    // The result can be ignored because each Flag entry in the table carries a letter that
    // takeFlag knows.
    takeFlag(known->letter, options);
    return "";
  }
  if (name == "tree") {
    if (value->empty()) return "--tree needs the name of a tree file";
    options->treeName = *value;
  } else if (name == "threads") {
    return parseThreads(*value, options);
  } else if (name == "type") {
    // Parsed here for the check alone, so a bad type fails before any input is opened; the options
    // keep the text. The exception becomes a message like those of the other parsers.
    try {
      (void)hz::Transform::parse(*value);
    } catch (const Error& error) {
      return std::string("--type: ") + error.what();
    }
    options->type = *value;
  } else if (name == "suffix") {
    return parseSuffix(*value, options);
  } else if (name == "output") {
    if (value->empty()) return "--output needs a file name";
    options->outputName = *value;
  } else if (name == "fast") {
    return parseFast(value, options);
  } else if (name == "rm") {
    options->removeInput = true;
  } else if (name == "builtin") {
    options->builtin = true;
  } else if (name == "one-tree") {
    options->oneTree = true;
  } else if (name == "delta") {
    options->delta = true;
  } else if (name == "train") {
    options->train = true;
  } else if (name == "best") {
    // Shares its field with --fast and -1 to -9, so the last of them given sets the level.
    options->level = hz::LEVEL_SMALLEST;
  } else if (name == "no-progress") {
    options->noProgress = true;
  } else if (name == "index" || name == "no-index") {
    // Three states: true for --index, false for --no-index, and unset when neither is given, which
    // checkCombination treats differently from false.
    options->index = name == "index";
  } else if (name == "range") {
    return parseRange(*value, options);
  }
  return "";
}

bool isDigit(char letter) { return letter >= '0' && letter <= '9'; }

// The digits of a cluster from at on, as a level; at is left on the last.
std::string parseLevel(std::string_view cluster, std::size_t* at, const char* option, int* level) {
  // The caller must have checked that a digit stands at *at. Leaving the index on the last digit
  // suits the ++k of parseShort's loop: in b1e9 the digit is at 1, the index stays 1, and the loop
  // goes on to the e at 2.
  std::size_t end = *at;
  while (end < cluster.size() && isDigit(cluster[end])) ++end;
  const std::string_view digits = cluster.substr(*at, end - *at);
  *at = end - 1;
  // The whole run of digits is judged as one, so -12 is refused as a level and not read as -1
  // followed by -2. The caller's level is untouched on failure.
  if (digits.size() != 1 || digits[0] == '0') {
    return std::string("levels go from ") + std::to_string(hz::LEVEL_FASTEST) + " to " +
           std::to_string(hz::LEVEL_SMALLEST) + ", not " + option + std::string(digits);
  }
  *level = digits[0] - '0';
  return "";
}

// -i#: whole seconds, at most a day.
std::string parseSeconds(std::string_view text, HuffzOptions* options) {
  unsigned value = 0;
  // Five characters keep value within 99999, enough for the limit of 86400 below. A non-digit
  // spoils valid and the rest of the loop does no harm, as in parseThreads.
  bool valid = !text.empty() && text.size() <= 5;
  for (const char digit : text) {
    if (!isDigit(digit)) valid = false;
    value = value * 10 + static_cast<unsigned>(digit - '0');
  }
  if (!valid || value > 86400) return "-i takes a number of seconds, not '" + std::string(text) + "'";
  options->benchSeconds = value;
  return "";
}

// A cluster of short options such as -dcf or -T4 or -o NAME or -9 or -b1e9.
std::string parseShort(std::string_view cluster, int argc, char** argv, int* at, HuffzOptions* options) {
  // Letters are taken in turn until one that needs a value, which claims the rest of the cluster
  // and returns. So -dcT4 sets -d and -c and then 4 threads, while in -Tdc the value is "dc",
  // which is refused.
  for (std::size_t k = 0; k < cluster.size(); ++k) {
    const char letter = cluster[k];
    if (isDigit(letter)) {
      int level = 0;
      if (std::string error = parseLevel(cluster, &k, "-", &level); !error.empty()) return error;
      options->level = level;
      continue;
    }
    if (letter == 'b') {
      options->bench = true;
      // The level after -b is optional. A bare -b leaves benchFirst unset, and checkBenchmark then
      // starts from the level of -# or the default.
      if (k + 1 < cluster.size() && isDigit(cluster[k + 1])) {
        ++k;
        int level = 0;
        if (std::string error = parseLevel(cluster, &k, "-b", &level); !error.empty()) return error;
        options->benchFirst = level;
      }
      continue;
    }
    if (letter == 'e') {
      ++k;
      // Unlike -b, -e has no meaning without a level; the bounds test comes first because e may be
      // the last letter of the cluster.
      if (k >= cluster.size() || !isDigit(cluster[k])) return "-e needs a level, as -e9";
      int level = 0;
      if (std::string error = parseLevel(cluster, &k, "-e", &level); !error.empty()) return error;
      options->benchLast = level;
      continue;
    }
    // The seconds must be attached: the next argument is not looked at, so a bare -i passes empty
    // text and is refused.
    if (letter == 'i') return parseSeconds(cluster.substr(k + 1), options);
    if (letter == 'o' || letter == 'T' || letter == 'S' || letter == 'D') {
      std::string_view value = cluster.substr(k + 1);
      // An empty rest means the value is the next argument, dash or no dash. That argument can
      // itself be empty, which is why emptiness is tested again below for -D and -o and inside the
      // parsers of -T and -S.
      if (value.empty()) {
        if (*at + 1 >= argc) return std::string("-") + letter + " needs a value";
        value = argv[++*at];
      }
      if (letter == 'T') return parseThreads(value, options);
      if (letter == 'S') return parseSuffix(value, options);
      if (letter == 'D') {
        if (value.empty()) return "-D needs the name of a tree file";
        options->treeName = value;
        return "";
      }
      if (value.empty()) return "-o needs a file name";
      options->outputName = value;
      return "";
    }
    // Reached by letters that take no value, so several can share one dash.
    if (!takeFlag(letter, options)) return std::string("unknown option -") + letter;
  }
  return "";
}

// Names the mode for messages about conflicts. The callers here have ruled out Compress first,
// since it has no option and would leave a gap in the sentence.
const char* modeOption(HuffzMode mode) {
  switch (mode) {
    case HuffzMode::Decompress: return "-d";
    case HuffzMode::Test: return "-t";
    case HuffzMode::List: return "-l";
    case HuffzMode::Compress: break;
  }
  return "";
}

// Reports the first conflict it meets, in the order of the tests. The mode counts even when it
// came from the program name, so unhuffz --train is refused as --train with -d.
std::string checkTraining(const HuffzOptions& options) {
  const auto together = [](const char* other) {
    return std::string("--train and ") + other + " cannot be used together";
  };
  if (options.mode != HuffzMode::Compress) return together(modeOption(options.mode));
  if (options.toStdout) return together("-c");
  if (options.removeInput) return together("--rm");
  if (!options.treeName.empty()) return together("--tree");
  if (options.builtin) return together("--builtin");
  if (options.oneTree) return together("--one-tree");
  // Training has no default output name, so -o is required here, though it is optional when
  // compressing.
  if (options.outputName.empty()) return "--train needs -o TREE, the tree file to write";
  return "";
}

std::string checkBenchmark(const HuffzOptions& options) {
  // Tested here because checkCombination returns this function's answer before it would look at
  // training.
  if (options.train) return "-b and --train cannot be used together";
  if (options.mode != HuffzMode::Compress)
    return std::string("-b and ") + modeOption(options.mode) + " cannot be used together";
  if (options.toStdout || !options.outputName.empty()) return "-b writes no output (not with -c or -o)";
  if (options.removeInput) return "-b and --rm cannot be used together";
  // Having no names means standard input, as "-" does, so both are refused alike. A "-" among
  // several names passes this test.
  if (options.files.empty() || (options.files.size() == 1 && options.files[0] == "-"))
    return "-b needs the files to time";
  // The first level is that of -b#, else that of -#, else the default. With -7 -b -e5 it is 7, so
  // the 5 is refused; an equal -e is accepted and times one level.
  const int first = options.benchFirst.value_or(huffzLevel(options));
  if (options.benchLast && *options.benchLast < first) return "-e names a level below the first of -b";
  return "";
}

// The benchmark and training branches return at once, so the tests after them hold for ordinary
// runs alone. Their order also lets later messages rely on conflicts already excluded.
std::string checkCombination(const HuffzOptions& options) {
  if (options.bench) return checkBenchmark(options);
  // Past the branch above there is no -b, so an -e or -i found now has nothing to act on.
  if (options.benchLast) return "-e goes with -b";
  if (options.benchSeconds) return "-i goes with -b";
  if (options.train) return checkTraining(options);
  if (!options.treeName.empty() && options.builtin) return "--tree and --builtin cannot be used together";
  if (options.oneTree && (options.builtin || !options.treeName.empty())) {
    // Naming one of the two is enough: --builtin together with --tree was refused just above.
    return std::string("--one-tree and ") + (options.builtin ? "--builtin" : "--tree") + " cannot be used together";
  }
  if ((!options.type.empty() || options.delta) && (options.oneTree || options.builtin || !options.treeName.empty())) {
    // When both --type and --delta are given, the message names --type.
    return std::string(options.type.empty() ? "--delta" : "--type") + " and " +
           (options.oneTree ? "--one-tree" : options.builtin ? "--builtin" : "--tree") +
           " cannot be used together (values need frames)";
  }
  if (!options.outputName.empty() && options.toStdout) return "-o and -c cannot be used together";
  if (!options.outputName.empty() && options.recursive) return "-o and -r cannot be used together";
  // More than one is the test, not exactly one, because an empty list stands for standard input
  // and may go to NAME.
  if (!options.outputName.empty() && options.files.size() > 1) return "-o names the output of a single input";
  // Asks whether either spelling was given, so --no-index is refused outside compression too.
  if (options.index && options.mode != HuffzMode::Compress) {
    return std::string(*options.index ? "--index" : "--no-index") + " and " + modeOption(options.mode) +
           " cannot be used together";
  }
  // Comparing the optional with true leaves out both unset and false: --no-index with --one-tree
  // is accepted, while --index with it is not.
  if (options.index == true && (options.oneTree || options.builtin || !options.treeName.empty())) {
    return std::string("--index goes with frames, not with ") + (options.oneTree   ? "--one-tree"
                                                                 : options.builtin ? "--builtin"
                                                                                   : "--tree");
  }
  if (options.range) {
    // Testing for Decompress exactly also turns away -t and -l, which outrank -d and write no
    // expanded text.
    if (options.mode != HuffzMode::Decompress) return "--range goes with -d (huffz -dc --range=START:LENGTH FILE.hz)";
    // Run as huffzcat, the program has both -d and -c set already, so --range needs neither typed.
    if (!options.toStdout && options.outputName.empty()) return "--range writes to standard output (-c) or to -o NAME";
    // No file at all passes, and the range is then taken from standard input.
    if (options.files.size() > 1 || options.recursive) return "--range takes a single input";
    if (options.removeInput) return "--range and --rm cannot be used together";
  }
  return "";
}

// gzip's names: unhuffz expands, huffzcat expands to standard output.
void takeProgramName(const char* path, HuffzOptions* options) {
  if (path == nullptr) return;
  std::string_view name = path;
  // Drops the folders, so /usr/bin/unhuffz is compared as unhuffz; a name without a slash is used
  // whole.
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // Assigned directly, as no option has been read yet. Later options go through setMode, so
  // unhuffz -t tests and unhuffz -l lists, but no option leads back to compressing.
  if (name == "unhuffz" || name == "huffzcat") options->mode = HuffzMode::Decompress;
  if (name == "huffzcat") options->toStdout = true;
}

}  // namespace

int huffzLevel(const HuffzOptions& options) { return options.level.value_or(hz::LEVEL_DEFAULT); }

std::string parseHuffzOptions(int argc, char** argv, HuffzOptions* options) {
  // Must come before the arguments, so that -t or -l can still raise the mode the name chose.
  if (argc > 0) takeProgramName(argv[0], options);
  bool onlyNames = false;
  for (int at = 1; at < argc; ++at) {
    const std::string_view arg = argv[at];
    // The order of the tests matters: an empty argument counts as a file name, and finding that
    // out first keeps arg[0] from being read past its end.
    if (onlyNames || arg == "-" || arg.empty() || arg[0] != '-') {
      options->files.emplace_back(arg);
      continue;
    }
    // The first "--" is dropped and turns the rest into names; a second one is caught by the test
    // above and becomes a file name.
    if (arg == "--") {
      onlyNames = true;
      continue;
    }
    // Here arg has at least two characters, since the empty argument and "-" were taken as names,
    // so arg[1] exists. The index goes by pointer because an option may use up the next argument
    // as its value.
    const std::string error = arg[1] == '-' ? parseLong(arg.substr(2), argc, argv, &at, options)
                                            : parseShort(arg.substr(1), argc, argv, &at, options);
    if (!error.empty()) return error;
  }
  // Waits for the whole line because an option may follow the files it applies to: in a.hz -d b.hz
  // the -d holds for both, and the number of files is known only now.
  return checkCombination(*options);
}

}  // namespace huff
