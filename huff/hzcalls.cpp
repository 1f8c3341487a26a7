// The .hz pipelines as the face calls them (see hzcalls.h): the steps that
// make huffz's bytes, in its order, for the buffers, files and descriptors
// alike.
#include "huff/hzcalls.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "codec/engine.h"
#include "huff/errors.h"
#include "huff/tables.h"
#include "hz/expand.h"
#include "hz/input.h"
#include "hz/levels.h"
#include "hz/pack.h"
#include "hz/treechoice.h"
#include "hz/values.h"
#include "hz/windows.h"
#include "messages/facewords.h"
#include "messages/hzwords.h"

namespace huff::detail {

namespace {

// Turns the face's options into those of the .hz pipelines, runs them, and throws each Failure
// they return as a huff::Error by way of check. HzPacker keeps the checked options and one crew
// for all its texts: scan then pack for a text that can be read twice, packStream for one that
// cannot. Each pack uses up its scan, so the two calls go in pairs. Expansion and listing read the
// first header and then hand it to the pipeline with the caller's tree, while the Reader's calls
// go through an HzSeekIndex. The small converters at the top and Transform translate between the
// face's types and the pipelines'.
static_assert(hz::MAX_THREADS == CREW_MAX_THREADS, "the face's thread cap is the crew's");
static_assert(hz::LEVEL_FASTEST == HZ_LEVEL_FASTEST && hz::LEVEL_DEFAULT == HZ_LEVEL_DEFAULT &&
                  hz::LEVEL_SMALLEST == HZ_LEVEL_SMALLEST,
              "the face's levels are the planner's");

// The kind of file that each choice of trees asks for.
HzTreeKind askedOf(hz::Trees trees) {
  switch (trees) {
    case hz::Trees::OneTree: return HzTreeKind::Fitted;
    case hz::Trees::Builtin: return HzTreeKind::Builtin;
    case hz::Trees::Given: return HzTreeKind::Named;
    case hz::Trees::Frames: break;
  }
  return HzTreeKind::Framed;
}

// A write that failed for want of memory (the stream into a vector) is out of
// memory, not the system's refusal.
[[noreturn]] void throwHz(const Failure& failure, const HzWording& wording) {
  if (failure.code == Failed::OutOfMemory ||
      (wording.buffer && failure.code == Failed::Write && failure.error == ENOMEM)) {
    throwOutOfMemory();
  }
  // The tree's file name and identifier are filled in only when the call was given a tree;
  // otherwise of keeps its defaults.
  HzWordsOf of;
  of.data = wording.buffer;
  if (wording.tree != nullptr) {
    of.treeFile = TreeAccess::tables(*wording.tree).fileName;
    of.treeId = hzTreeIdOf(*wording.tree);
  }
  const std::string words = hzFaultWords(failure, of);
  // Only a failed write is said of the output; other failures name the input. An empty name leaves
  // the words without a prefix.
  const std::string& name = failure.code == Failed::Write ? wording.outputName : wording.inputName;
  throwFailure(failure, name.empty() ? words : name + ": " + words, TreesOf::Data);
}

// Returns only on success, so code after a check may use what the pipeline wrote through its
// pointers.
void check(const Failure& result, const HzWording& wording) {
  if (result.failed()) throwHz(result, wording);
}

// The context is the address of an hz::Progress, called here without a test. Callers therefore
// pass a null CodecProgress pointer when the options hold no progress function.
void reportProgress(void* context, std::uint64_t inputBytesDone) {
  (*static_cast<const hz::Progress*>(context))(inputBytesDone);
}

// Hands back the reference it was given, so that the constructor can check the options inside its
// initializer list, before anything is copied or started.
const hz::CompressOptions& checkedOptions(const hz::CompressOptions& options) {
  if (options.level < hz::LEVEL_FASTEST || options.level > hz::LEVEL_SMALLEST) {
    throw Error(ErrorCode::BadArgument, levelRefusedWords(options.level));
  }
  // A tree that would not be used is a caller's mistake, not a choice.
  if ((options.trees == hz::Trees::Given) != options.tree.has_value()) {
    // The comparison refuses both mismatches, Given without a tree and a tree beside another
    // choice; the flag passed on tells the words which of the two it was.
    throw Error(ErrorCode::BadArgument, givenTreeWords(options.tree.has_value()));
  }
  // Compared with a default Transform as a whole, so a single changed field, delta alone for
  // instance, is enough to be refused without frames.
  if (options.trees != hz::Trees::Frames && options.transform != hz::Transform{}) {
    throw Error(ErrorCode::BadArgument, transformNeedsFramesWords());
  }
  if (options.index == hz::Index::Always && options.trees != hz::Trees::Frames) {
    throw Error(ErrorCode::BadArgument, indexRefusedWords());
  }
  return options;
}

// The face's types are the values module's, Auto first.
static_assert(static_cast<unsigned>(hz::ValueType::F64) == VALUE_KINDS, "every type, and Auto");
// Auto stands first among the face's types, so each other type is one above its ValueKind: F64,
// equal to VALUE_KINDS, becomes kind VALUE_KINDS - 1. Auto must not come here, since 0 - 1 wraps
// around to the largest unsigned; both callers test for it first.
ValueType valueTypeOf(const hz::Transform& transform) {
  return ValueType{static_cast<ValueKind>(static_cast<unsigned>(transform.type) - 1), transform.bigEndian};
}

// The way back from valueTypeOf: kind 0 becomes type 1, so the result is never Auto.
hz::Transform transformOf(const ValueTransform& transform) {
  hz::Transform made;
  made.type = static_cast<hz::ValueType>(static_cast<unsigned>(transform.type.kind) + 1);
  made.bigEndian = transform.type.bigEndian;
  made.delta = transform.delta;
  made.signLast = transform.signLast;
  return made;
}

HzValuesAsk valuesAskOf(const hz::CompressOptions& options) {
  // Without frames there are no values to choose, and checkedOptions has already refused a
  // transform given with such trees.
  if (options.trees != hz::Trees::Frames) return hzValuesAsIs();
  HzValuesAsk ask;
  ask.automatic = options.transform.type == hz::ValueType::Auto;
  if (!ask.automatic) ask.type = valueTypeOf(options.transform);
  // Delta and signLast are set only when asked for; a false leaves the ask's own default in place
  // instead of overwriting it.
  if (options.transform.delta) ask.delta = true;
  if (options.transform.signLast) ask.signLast = true;
  ask.level = options.level;
  return ask;
}

HzSeekTableRule tableRuleOf(hz::Index index) {
  switch (index) {
    case hz::Index::Always: return HzSeekTableRule::Always;
    case hz::Index::Never: return HzSeekTableRule::Never;
    case hz::Index::Auto: break;
  }
  return HzSeekTableRule::WherePays;
}

}  // namespace

[[noreturn]] void throwHzSystem(const HzWording& wording, const char* what, bool output) {
  // Saved first, because building the strings below may change errno.
  const int error = errno;
  const std::string words = systemFailureWords(what, error);
  const std::string& name = output ? wording.outputName : wording.inputName;
  const std::string line = name.empty() ? words : name + ": " + words;
  if (output) throwOutputFailed(line, error);
  throw Error(ErrorCode::System, line, error);
}

// options_ is declared before crew_ and so is initialized first: refused options throw before a
// crew is made.
HzPacker::HzPacker(const hz::CompressOptions& options) : options_(checkedOptions(options)), crew_(options.threads) {}

// Frames read the text as they code it: their scan takes its length, and
// chooses the values they code.
HzScanOptions HzPacker::scanOptions() {
  const bool framed = askedOf(options_.trees) == HzTreeKind::Framed;
  return HzScanOptions{.count = !framed, .crew = &crew_, .values = framed ? valuesAskOf(options_) : hzValuesAsIs()};
}

std::uint64_t HzPacker::scan(const TextSource& text, std::uint64_t start, const HzWording& wording) {
  // Forgotten before the new scan starts and set again only once it succeeds. If text A was
  // scanned and the scan of B then fails, pack throws for want of a scan, where otherwise it would
  // read A with the counts left by B.
  source_.reset();
  check(hzScanText(text, start, &scan_, scanOptions()), wording);
  source_ = text;
  start_ = start;
  return scan_.length;
}

hz::Sizes HzPacker::packStream(int text, FileHandle out, const HzWording& wording) {
  // A text scanned earlier is dropped here too, so a pack after this call needs a new scan.
  source_.reset();
  HzWording named = wording;
  if (options_.tree) named.tree = &*options_.tree;
  HzWindowOptions windows;
  windows.asked = askedOf(options_.trees);
  // The built-in tree fills the place when none was given; windows.asked still tells which kind of
  // file is wanted.
  windows.fileTree = &TreeAccess::tables(options_.tree ? *options_.tree : Tree::builtin()).tree;
  windows.plan = hzPlanOptionsOf(options_.level);
  windows.values = valuesAskOf(options_);
  windows.table = tableRuleOf(options_.index);
  // Holds only the address of options_.progress, and lives until hzPackWindows returns.
  const CodecProgress progress{reportProgress, &options_.progress};
  windows.progress = options_.progress ? &progress : nullptr;
  HzWindowTotals totals;
  check(hzPackWindows(text, out, crew_, windows, &totals), named);
  return hz::Sizes{.text = totals.text, .packed = totals.packed};
}

// Reads the text again from start_, with the tree chosen from scan_. A descriptor scanned from
// offset 100 over 50 bytes is left at 150.
std::uint64_t HzPacker::pack(const OutputTarget& out, const HzWording& wording) {
  if (!source_) throw Error(ErrorCode::BadArgument, noScanWords());
  // Taken out before any work is done, so a pack that fails uses up the scan just as one that
  // succeeds: either way the next pack needs a new one.
  const TextSource source = *std::exchange(source_, std::nullopt);
  HzWording named = wording;
  if (options_.tree) named.tree = &*options_.tree;
  HzTreeChoice choice;
  const arrayTree& given = TreeAccess::tables(options_.tree ? *options_.tree : Tree::builtin()).tree;
  check(hzChooseTree(scan_, askedOf(options_.trees), given, &choice), named);
  // A seek table indexes frames: asked for, the file is framed whatever a
  // short text would take; by default, the packing writes it where it pays.
  if (options_.index == hz::Index::Always) choice.kind = HzTreeKind::Framed;
  const CodecProgress progress{reportProgress, &options_.progress};
  const CodecProgress* told = options_.progress ? &progress : nullptr;
  std::uint64_t packedBytes = 0;
  check(hzPack(source, start_, scan_, choice, hzPlanOptionsOf(options_.level), out, crew_, told, &packedBytes, nullptr,
              tableRuleOf(options_.index)),
        named);
  // The text was read to its end, as a stream would be, whose descriptor
  // then stands there.
  if (!source.inMemory()) (void)lseek(source.fd(), static_cast<off_t>(start_ + scan_.length), SEEK_SET);
  return packedBytes;
}

namespace {

// What is not .hz data, copied to out as it is: the bytes that were read
// to look for the magic number first, then the rest.
std::uint64_t passedThrough(HzInput* packed, const OutputTarget& out, const HzWording& wording) {
  BlockWriter writer(out, WRITE_PIECE_BYTES);
  std::uint64_t copied = 0;
  for (;;) {
    // A full writer offers no room; it is flushed and asked again, so that no read is made with a
    // size of 0, which would look like the end.
    std::span<std::uint8_t> room = writer.room();
    if (room.empty()) {
      check(writer.flush() ? Failure{} : Failure{Failed::Write, errno}, wording);
      continue;
    }
    std::size_t got = 0;
    check(packed->readSome(room.data(), room.size(), &got), wording);
    writer.taken(got);
    copied += got;
    // A count short of the room is taken as the end. A text that ends exactly where a room does
    // takes one more round, whose read gives 0.
    if (got < room.size()) break;
  }
  // Writes out what is still buffered; errno is taken at once when that fails.
  check(writer.finish() ? Failure{} : Failure{Failed::Write, errno}, wording);
  return copied;
}

}  // namespace

std::uint64_t hzExpandStream(HzInput* packed, const OutputTarget* out, const hz::DecompressOptions& options,
                             const HzWording& unnamed, const std::function<void(std::uint64_t)>& announced,
                             WorkCrew* crew) {
  HzWording wording = unnamed;
  if (options.tree) wording.tree = &*options.tree;
  HzHeader header;
  // Only NotHz, with passThrough set and an output to copy to, leads to the copy. The bytes copied
  // are then returned as the length, and announced is not called. Every other failure is thrown by
  // the check below.
  if (const Failure read = hzReadHeader(packed, &header); read.code == Failed::NotHz && options.passThrough && out) {
    return passedThrough(packed, *out, wording);
  } else {
    check(read, wording);
  }
  const arrayTree* named = options.tree ? &TreeAccess::tables(*options.tree).tree : nullptr;
  // Done before announced is called, so a failure over the tree is thrown before the caller hears
  // of a length, and before a byte is expanded.
  check(hzTakeNamedTree(&header, named), wording);
  if (announced) announced(header.length);
  // The report only calls it.
  const CodecProgress progress{reportProgress, const_cast<hz::Progress*>(&options.progress)};
  HzExpandOptions expandOptions;
  expandOptions.progress = options.progress ? &progress : nullptr;
  expandOptions.threads = options.threads;
  // With a null out the data is only checked, and there is no file to reserve room in.
  expandOptions.preallocate = options.reserveRoom && out != nullptr;
  expandOptions.namedTree = named;
  expandOptions.crew = crew;
  HzExpandTotals totals;
  check(hzExpand(packed, header, out, expandOptions, &totals), wording);
  return totals.length;
}

namespace {

hz::MemberTrees treesOf(HzTreeKind kind) {
  switch (kind) {
    case HzTreeKind::Fitted: return hz::MemberTrees::Fitted;
    case HzTreeKind::File: return hz::MemberTrees::File;
    case HzTreeKind::Framed: return hz::MemberTrees::Frames;
    case HzTreeKind::Named: return hz::MemberTrees::Named;
    case HzTreeKind::Builtin: break;
  }
  return hz::MemberTrees::Builtin;
}

}  // namespace

// The Member handed to each lives only for that call, so a callback must copy what it wants to
// keep.
void hzListStream(HzInput* packed, const hz::DecompressOptions& options, const HzWording& unnamed,
                  const std::function<void(const hz::Member&)>& each) {
  HzWording wording = unnamed;
  if (options.tree) wording.tree = &*options.tree;
  HzHeader header;
  check(hzReadHeader(packed, &header), wording);
  const arrayTree* named = options.tree ? &TreeAccess::tables(*options.tree).tree : nullptr;
  check(hzWalkMembers(packed, header,
                      [&](const HzMember& found) {
                        hz::Member member;
                        member.number = found.number;
                        member.trees = treesOf(found.header.tree);
                        member.length = found.header.length;
                        member.crc = found.header.crc;
                        member.packedBytes = found.packedBytes;
                        member.skippableBytes = found.skippableBytes;
                        member.frames = found.frames;
                        member.ownFrames = found.own;
                        member.previousFrames = found.previous;
                        member.storedFrames = found.stored;
                        member.aboveFrames = found.above;
                        // Only a header of kind Named fills in treeId; for the other kinds it
                        // keeps its default.
                        if (found.header.tree == HzTreeKind::Named) member.treeId = found.header.treeId;
                        for (const ValueSegment& segment : found.header.values) {
                          member.values.push_back({segment.length, transformOf(segment.transform)});
                        }
                        each(member);
                      },
                      named),
        wording);
}

std::uint32_t hzTreeIdOf(const Tree& tree) noexcept { return hzTreeId(TreeAccess::tables(tree).tree); }

// Adds the larger of the possible headers to the bound of the coded stream. With typed set, a
// framed header with one segment of values competes with the one that names a tree.
std::size_t hzPackedSizeBound(std::size_t textSize, const Tree& tree, bool typed) noexcept {
  const std::size_t stream = encodedSizeBound(textSize, tree);
  const ValueSegment longest{std::numeric_limits<std::uint64_t>::max(), ValueTransform{}};
  const std::size_t header =
      typed ? std::max(hzHeaderBytes(HzTreeKind::Named), hzHeaderBytes(HzTreeKind::Framed) + hzValuesBytes({&longest, 1}))
            : hzHeaderBytes(HzTreeKind::Named);
  // Compared by subtraction, since the sum itself could wrap. With a header of 20 bytes, a stream
  // of max - 20 still gives exactly max, and anything larger is held at max.
  return stream > std::numeric_limits<std::size_t>::max() - header ? std::numeric_limits<std::size_t>::max()
                                                                   : stream + header;
}

// The header's own claim: nothing is expanded here to confirm it.
std::uint64_t hzAnnouncedLength(HzInput* packed, const HzWording& wording) {
  HzHeader header;
  check(hzReadHeader(packed, &header), wording);
  return header.length;
}

std::unique_ptr<HzSeekIndex> hzOpenIndex(const TextSource& file, std::uint64_t end, const hz::ReaderOptions& options,
                                         const HzWording& unnamed) {
  HzWording wording = unnamed;
  if (options.tree) wording.tree = &*options.tree;
  auto index = std::make_unique<HzSeekIndex>();
  const arrayTree* named = options.tree ? &TreeAccess::tables(*options.tree).tree : nullptr;
  // A failure throws here and frees the index, so callers never receive one that did not open.
  check(index->open(file, end, named), wording);
  return index;
}

// The tree in options serves only the wording of a failure here; the index was given its tree when
// it was opened.
std::size_t hzReadIndexed(const HzSeekIndex& index, std::uint64_t offset, std::span<std::uint8_t> out,
                          const hz::ReaderOptions& options, const HzWording& unnamed) {
  HzWording wording = unnamed;
  if (options.tree) wording.tree = &*options.tree;
  std::size_t got = 0;
  check(index.read(offset, out, options.checkUnits, &got), wording);
  return got;
}

}  // namespace huff::detail

namespace huff::hz {

Transform Transform::parse(std::string_view spelling, bool delta) {
  return detail::guarded([&] {
    Transform transform;
    transform.delta = delta;
    // Matched apart from the other spellings, because Auto has no ValueKind that valueTypeParse
    // could return.
    if (spelling == "auto") return transform;
    const std::optional<huff::ValueType> type = valueTypeParse(spelling);
    if (!type) throw Error(ErrorCode::BadArgument, valueTypeRefusedWords(spelling));
    return detail::transformOf(ValueTransform{*type, delta});
  });
}

// Suffixes come in a fixed order, sign before delta: an Auto transform with both reads
// "auto+signlast+delta".
std::string Transform::name() const {
  return detail::guarded([&] {
    const std::string spelling =
        type == ValueType::Auto ? std::string("auto") : valueTypeName(detail::valueTypeOf(*this));
    return spelling + (signLast ? "+signlast" : "") + (delta ? "+delta" : "");
  });
}

}  // namespace huff::hz
