// Fuzz target: the .hz calls of <huff/huff.h>, on buffers and descriptors,
// the way a program uses them.
//
// The input is first .hz data.  decompress, decompressTo into exactly the
// room that decompressedSize announces, and Decompressor::check on a file in
// memory must agree: all succeed with the same text and length, or all throw
// huff::Error with the same code (the buffers with the same words too).
// Damaged data is BadInput, never ShortInput; nothing but huff::Error is ever
// thrown.  The header announces the first member's length: a room of it is
// full (OutputFull) only for members after it that bring more, and a room of
// the whole text then takes it.  A room one byte short is refused
// (OutputFull, or BadInput for data refused before its length is believed).
// Every room is a vector of exactly its length, so that AddressSanitizer sees
// a byte written past it.  Data that names a tree is refused with
// Error::neededTree() set to it when no tree or another one is given, and
// expands with the one it names; data that names none expands alike with a
// tree given or not, and no other failure sets neededTree().  Data that
// expands lists (hz::members), its members adding up to its text and bytes.
//
// The input is then a text, after its first byte, which picks the trees and
// the level: hz::compress must give data that decompressString turns back
// into the text, and a Compressor on files in memory the very same bytes.
// The given tree is fitted with a limit on its codes, so that every byte has
// one.
//
// A Reader over the data opens it or throws BadInput; over data that
// expands, its size is the text's and each stretch it reads (a few, chosen
// by the data's own bytes, checked whole and not) is the text's or BadInput
// (a seek table that fits the file but not its frames); over packed text with
// a seek table, every stretch is the text's.
//
// One thread everywhere: the bytes are the same for every count, and a run
// must stay short.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "huff/huff.h"
#include "hz/header.h"
#include "hz/input.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using huff::ErrorCode;

// Rooms above this are not made for decompressTo: the data may announce any
// length, and the run must stay small.
constexpr std::uint64_t ROOM_LIMIT = std::uint64_t{1} << 20;

const huff::Tree& givenTree() {
  static const huff::Tree tree = huff::Tree::fromText(
      std::string_view("the given tree of these runs: English words, digits 0123456789, and {\"json\": [1, 2]}\n"),
      huff::TreeOptions{});
  return tree;
}

// What a call gave: its result, or the Error it threw.
struct Outcome {
  bool succeeded = false;
  std::string text;
  std::uint64_t length = 0;
  ErrorCode code = ErrorCode::BadInput;
  std::string what;
  std::optional<std::uint32_t> neededTree;
};

std::string described(const Outcome& outcome) {
  return outcome.succeeded ? std::string("success") : huff::errorCodeName(outcome.code) + (": " + outcome.what);
}

// Runs call, which sets outcome's text and length; anything but a
// huff::Error thrown is a fault.
template <class Call>
Outcome attempt(const char* form, const Call& call) {
  Outcome outcome;
  try {
    call(&outcome);
    outcome.succeeded = true;
  } catch (const huff::Error& error) {
    outcome.code = error.code();
    outcome.what = error.what();
    outcome.neededTree = error.neededTree();
  } catch (const std::exception& other) {
    fuzzFail(std::string(form) + " threw something other than huff::Error: " + other.what());
  } catch (...) {
    fuzzFail(std::string(form) + " threw something other than an exception");
  }
  return outcome;
}

std::string textOf(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// A file in memory, emptied and filled with bytes, standing at its start.
// One is kept for each use, so that a run makes none.
int memoryFile(int* kept, std::span<const std::uint8_t> bytes) {
  if (*kept < 0) *kept = memfd_create("fuzz-hzface", MFD_CLOEXEC);
  if (*kept < 0) fuzzFail("memfd_create failed");
  if (ftruncate(*kept, 0) != 0 || lseek(*kept, 0, SEEK_SET) != 0) fuzzFail("a file in memory cannot be emptied");
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = write(*kept, bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) fuzzFail("a file in memory cannot be written");
    done += static_cast<std::size_t>(wrote);
  }
  if (lseek(*kept, 0, SEEK_SET) != 0) fuzzFail("a file in memory cannot be rewound");
  return *kept;
}

std::string contentsOf(int fd) {
  std::string contents;
  if (lseek(fd, 0, SEEK_SET) != 0) fuzzFail("a file in memory cannot be rewound");
  char block[4096];
  for (ssize_t got; (got = read(fd, block, sizeof block)) != 0;) {
    if (got < 0) fuzzFail("a file in memory cannot be read");
    contents.append(block, static_cast<std::size_t>(got));
  }
  return contents;
}

int packedFile = -1;
int textFile = -1;
int compressedFile = -1;

// Every expanding form of the face on packed, with tree given or not.
Outcome expandEveryWay(std::span<const std::uint8_t> packed, const std::optional<huff::Tree>& tree) {
  const huff::hz::DecompressOptions options{.threads = 1, .tree = tree};
  const Outcome whole = attempt("decompress", [&](Outcome* out) {
    const Bytes text = huff::hz::decompress(packed, options);
    out->text = textOf(text);
    out->length = text.size();
  });
  const Outcome checked = attempt("Decompressor::check", [&](Outcome* out) {
    out->length = huff::hz::Decompressor(options).check(memoryFile(&packedFile, packed));
  });
  // The forms that must agree with decompress.
  std::vector<std::pair<const char*, const Outcome*>> all = {{"Decompressor::check", &checked}};

  // The listing checks less than expansion: data that expands lists, its
  // members' lengths adding up to the text and their sizes to the data.
  std::vector<huff::hz::Member> members;
  const Outcome listed = attempt("members", [&](Outcome*) { members = huff::hz::members(packed, options); });
  if (whole.succeeded) {
    if (!listed.succeeded) fuzzFail("data that expands does not list: " + described(listed));
    std::uint64_t length = 0;
    std::uint64_t bytes = 0;
    for (const huff::hz::Member& member : members) {
      length += member.length;
      bytes += member.packedBytes + member.skippableBytes;
    }
    if (members.empty() || length != whole.length || bytes != packed.size()) {
      fuzzFail("the members of data that expands do not add up to it");
    }
  }

  std::uint64_t announced = 0;
  const Outcome sized = attempt("decompressedSize", [&](Outcome*) { announced = huff::hz::decompressedSize(packed); });
  if (whole.succeeded && !sized.succeeded) fuzzFail("data that expands has no announced length: " + described(sized));
  if (!sized.succeeded && sized.code != ErrorCode::BadInput) fuzzFail("decompressedSize refused with " + described(sized));
  // The room is a vector of exactly its size, so that a write past it is an
  // overrun that AddressSanitizer reports.
  const auto into = [&](const char* form, std::uint64_t size) {
    return attempt(form, [&](Outcome* out) {
      Bytes room(static_cast<std::size_t>(size));
      out->length = huff::hz::decompressTo(packed, room, options);
      if (out->length > room.size()) fuzzFail(std::string(form) + " says it wrote more than its room");
      out->text = textOf(std::span(room).first(static_cast<std::size_t>(out->length)));
    });
  };
  std::optional<Outcome> announcedRoom;
  if (sized.succeeded && announced <= ROOM_LIMIT) {
    announcedRoom = into("decompressTo", announced);
    if (announced > 0) {
      const Outcome short_ = into("decompressTo a byte short", announced - 1);
      if (short_.succeeded) fuzzFail("decompressTo filled a room shorter than the announced length");
      if (short_.code != ErrorCode::OutputFull && short_.code != ErrorCode::BadInput) {
        fuzzFail("decompressTo a byte short refused with " + described(short_));
      }
      if (whole.succeeded && short_.code != ErrorCode::OutputFull) {
        fuzzFail("data that expands refused a byte short with " + described(short_));
      }
    }
    // The header announces the first member's text: the room it asks for is
    // full only when the members after it bring more.
    if (!announcedRoom->succeeded && announcedRoom->code == ErrorCode::OutputFull) {
      if (whole.succeeded && whole.length <= announced) fuzzFail("decompressTo is full in the room announced");
      announcedRoom.reset();
    } else if (whole.succeeded && whole.length > announced) {
      fuzzFail("decompressTo of several members' texts into the first's room gave " + described(*announcedRoom));
    }
  }
  std::optional<Outcome> wholeRoom;
  if (whole.succeeded && whole.length > announced && whole.length <= ROOM_LIMIT) {
    wholeRoom = into("decompressTo the whole length", whole.length);
  }

  if (announcedRoom) all.emplace_back("decompressTo", &*announcedRoom);
  if (wholeRoom) all.emplace_back("decompressTo the whole length", &*wholeRoom);
  for (const auto& [form, outcome] : all) {
    if (outcome->succeeded != whole.succeeded) {
      fuzzFail(std::string(form) + " gave " + described(*outcome) + " where decompress gave " + described(whole));
    }
    if (whole.succeeded) {
      if (outcome->length != whole.length) fuzzFail(std::string(form) + " gave another length than decompress");
      if (outcome != &checked && outcome->text != whole.text) fuzzFail(std::string(form) + " gave another text than decompress");
      continue;
    }
    if (outcome->code != whole.code || outcome->neededTree != whole.neededTree) {
      fuzzFail(std::string(form) + " refused with " + described(*outcome) + " where decompress refused with " + described(whole));
    }
    // The descriptor speaks of a file, the buffers of data.
    if (outcome != &checked && outcome->what != whole.what) {
      fuzzFail(std::string(form) + " refused with other words than decompress: " + outcome->what + " / " + whole.what);
    }
  }
  if (whole.succeeded && whole.length != whole.text.size()) fuzzFail("decompress's length is not its text's");
  return whole;
}

// The tree that the first member's header names, if it names one.
std::optional<std::uint32_t> firstNamedTree(std::span<const std::uint8_t> packed) {
  if (packed.empty()) return std::nullopt;
  std::FILE* in = fmemopen(const_cast<std::uint8_t*>(packed.data()), packed.size(), "rb");
  if (in == nullptr) fuzzFail("fmemopen failed");
  huff::HzHeader header;
  const bool read = !huff::hzReadHeader(in, &header).failed();
  std::fclose(in);
  if (!read || header.tree != huff::HzTreeKind::Named) return std::nullopt;
  return header.treeId;
}

void expansionChecks(std::span<const std::uint8_t> packed) {
  const std::uint32_t givenId = huff::hz::treeId(givenTree());
  const Outcome bare = expandEveryWay(packed, std::nullopt);
  // Data that names no tree ignores the one given, which decompress alone
  // shows; every form is tried on data that names one.
  const Outcome given = bare.neededTree ? expandEveryWay(packed, givenTree()) : attempt("decompress", [&](Outcome* out) {
    out->text = huff::hz::decompressString(packed, {.threads = 1, .tree = givenTree()});
    out->length = out->text.size();
  });
  for (const Outcome* outcome : {&bare, &given}) {
    if (!outcome->succeeded && outcome->code != ErrorCode::BadInput) {
      fuzzFail("data refused with " + described(*outcome) + ", not BadInput");
    }
  }

  // The first member is read before anything else: a tree it names is asked
  // for at once, unless it is the one given.
  if (const std::optional<std::uint32_t> named = firstNamedTree(packed)) {
    if (bare.neededTree != named) fuzzFail("data that names a tree, with no tree given: " + described(bare));
    if (*named != givenId && given.neededTree != named) fuzzFail("data that names another tree: " + described(given));
  }
  if (given.neededTree == givenId) fuzzFail("the tree given is said to be needed");
  // Without a tree, the first member that names one stops the expansion
  // before anything differs from the run with the given tree.
  if (bare.succeeded || (!bare.neededTree && !bare.succeeded)) {
    if (given.succeeded != bare.succeeded || given.text != bare.text || given.what != bare.what) {
      fuzzFail("data that names no tree expands otherwise with a tree given: " + described(bare) + " / " + described(given));
    }
  } else if (*bare.neededTree != givenId && given.neededTree != bare.neededTree) {
    fuzzFail("data that names another tree than the one given: " + described(bare) + " / " + described(given));
  }
}

// Stretches of a text of size bytes, from the bytes of pick.
std::vector<std::pair<std::uint64_t, std::size_t>> stretchesOf(std::span<const std::uint8_t> pick, std::uint64_t size) {
  std::vector<std::pair<std::uint64_t, std::size_t>> stretches{{0, static_cast<std::size_t>(size)}};
  for (std::size_t k = 0; k + 1 < pick.size() && stretches.size() < 4; k += 2) {
    stretches.emplace_back(size == 0 ? pick[k] : pick[k] * size / 256, pick[k + 1] * 97u);
  }
  return stretches;
}

// Reads every stretch: false once one gives other bytes than text's.
bool readsMatch(const huff::hz::Reader& reader, const std::string& text, std::span<const std::uint8_t> pick) {
  for (const auto& [offset, length] : stretchesOf(pick, text.size())) {
    Bytes out(length);
    const std::size_t got = reader.read(offset, out);
    const std::size_t expected = offset < text.size() ? std::min<std::size_t>(length, text.size() - offset) : 0;
    if (got != expected || textOf(std::span(out).first(got)) != text.substr(std::min<std::size_t>(offset, text.size()), got)) {
      return false;
    }
  }
  return true;
}

void readerChecks(std::span<const std::uint8_t> packed) {
  std::string text;
  bool expands = true;
  try {
    text = huff::hz::decompressString(packed, {.threads = 1, .tree = givenTree()});
  } catch (const huff::Error&) {
    expands = false;
  }
  for (const bool checkUnits : {false, true}) {
    try {
      const huff::hz::Reader reader(packed, {.tree = givenTree(), .checkUnits = checkUnits});
      if (expands && reader.size() != text.size()) fuzzFail("a Reader's size is not the text's");
      if (expands && !readsMatch(reader, text, packed.subspan(packed.size() / 2))) fuzzFail("a Reader read other bytes");
      if (!expands) {
        Bytes out(4096);
        for (const auto& [offset, length] : stretchesOf(packed, reader.size())) reader.read(offset, std::span(out).first(std::min<std::size_t>(length, out.size())));
      }
    } catch (const huff::Error& error) {
      if (error.code() != ErrorCode::BadInput) fuzzFail(std::string("a Reader refused data with another code: ") + error.what());
    }
  }
}

huff::hz::Trees treesOf(std::uint8_t pick) {
  switch (pick % 4) {
    case 0: return huff::hz::Trees::Frames;
    case 1: return huff::hz::Trees::OneTree;
    case 2: return huff::hz::Trees::Builtin;
    default: return huff::hz::Trees::Given;
  }
}

void packingChecks(std::uint8_t pick, std::span<const std::uint8_t> text) {
  const huff::hz::Trees trees = treesOf(pick);
  // A tree goes with Trees::Given alone: with any other choice it would not be used.
  const huff::hz::CompressOptions options{
      .trees = trees,
      .tree = trees == huff::hz::Trees::Given ? std::optional<huff::Tree>(givenTree()) : std::nullopt,
      .threads = 1,
      .level = 1 + (pick / 4) % 9,
      .index = trees == huff::hz::Trees::Frames && pick >= 128 ? huff::hz::Index::Always : huff::hz::Index::Auto};
  const std::string what = "level " + std::to_string(options.level) + ", trees " + std::to_string(pick % 4) + ": ";
  Bytes packed;
  std::string written;
  huff::hz::Sizes sizes;
  try {
    packed = huff::hz::compress(text, options);
    huff::hz::Compressor compressor(options);
    sizes = compressor.compress(memoryFile(&textFile, text), memoryFile(&compressedFile, {}));
    written = contentsOf(compressedFile);
  } catch (const huff::Error& error) {
    fuzzFail(what + "packing refused: " + error.what());
  }
  if (written != textOf(packed)) fuzzFail(what + "a Compressor wrote other bytes than compress");
  if (sizes.text != text.size() || sizes.packed != packed.size()) fuzzFail(what + "a Compressor's sizes are wrong");

  const Outcome back = attempt("decompress", [&](Outcome* out) {
    out->text = huff::hz::decompressString(packed, {.threads = 1, .tree = givenTree()});
  });
  if (!back.succeeded) fuzzFail(what + "packed data does not expand: " + back.what);
  if (back.text != textOf(text)) fuzzFail(what + "packed data expands to another text");
  try {
    if (!readsMatch(huff::hz::Reader(packed, {.tree = givenTree()}), back.text, text)) {
      fuzzFail(what + "a Reader reads other bytes of packed data");
    }
  } catch (const huff::Error& error) {
    fuzzFail(what + "a Reader refused packed data: " + error.what());
  }
  if (options.trees == huff::hz::Trees::Given) {
    const Outcome bare = attempt("decompress", [&](Outcome*) { huff::hz::decompress(packed); });
    if (bare.succeeded || bare.neededTree != huff::hz::treeId(givenTree())) {
      fuzzFail(what + "data packed with a given tree expands without it: " + described(bare));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > FUZZ_MAX_INPUT) return 0;
  const std::span<const std::uint8_t> input(data, size);
  expansionChecks(input);
  readerChecks(input);
  if (!input.empty()) packingChecks(input[0], input.subspan(1));
  return 0;
}
