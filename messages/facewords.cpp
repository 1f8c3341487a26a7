// The words of the public face (see facewords.h).
#include "messages/facewords.h"

#include <cstring>

#include "messages/failurewords.h"

namespace huff {

// Builds messages as new strings from the arguments alone, with no state kept between calls. The
// functions do not check whether the fault they word really happened: the caller has found it and
// picks the function. A few lean on others, so that shared wording stays in one place: the save
// words go through the system failure words or the byte order words, and the count of code lengths
// goes through the general code length refusal. The system failure words add no separator, so what
// is passed in must end with its own ": ".
std::string systemFailureWords(const std::string& doing, int error) { return doing + std::strerror(error); }

std::string outputFullWords() { return "output full: the buffer has no room for the result"; }

std::string packedTooShortWords() { return "the packed data is shorter than 2 bytes"; }

std::string nulInFileNameWords() { return "bad file name: it holds a NUL byte"; }

// The count is unsigned, so a value past the signed limit prints as it is: 2^63 shows as
// 9223372036854775808.
std::string countTooLargeWords(int byte, std::uint64_t count) {
  return "count of byte " + std::to_string(byte) + " is " + std::to_string(count) +
         ": above the largest count, 9223372036854775807";
}

// Only the lower bound is tested, so a limit within 8 to 255 must not come here: it would be
// called above 255. Eight is the least because 7 bits give 128 codes and 8 give 256.
std::string codeLengthLimitWords(int limit) {
  const std::string is = "maxCodeLength is " + std::to_string(limit);
  return limit < 8 ? is + ": below 8, the shortest limit that codes all 256 bytes"
                   : is + ": above 255, the longest code a tree holds";
}

std::string levelRefusedWords(int level) { return "level " + std::to_string(level) + " is not one of 1 to 9"; }

std::string noScanWords() { return "no text was scanned to be packed"; }

std::string indexRefusedWords() { return "a seek table indexes frames: Index::Always goes with Trees::Frames alone"; }

std::string valueTypeRefusedWords(std::string_view spelling) {
  return "type '" + std::string(spelling) +
         "' is not one of u8, i16, u16, f16, bf16, i32, u32, f32, i64, u64, f64 (\"be\" after any but u8 for "
         "big-endian)";
}

std::string transformNeedsFramesWords() { return "a type of values needs frames, not one tree"; }

std::string movedFromWords(const char* object) { return std::string("the ") + object + " was moved from"; }

std::string givenTreeWords(bool given) {
  return given ? "CompressOptions::tree is given, but only Trees::Given packs with it"
               : "Trees::Given needs a tree: CompressOptions::tree is empty";
}

std::string movedFromReaderWords() { return "the Reader was moved from"; }

std::string inputAsOutputWords(const std::string& outputName) {
  return outputName + ": is the input itself; not overwritten";
}

std::string streamFailedWords(bool output) {
  return output ? "output write fail: the stream failed" : "input read fail: the stream failed";
}

std::string treeByteOrderWords() { return refusalWords(Failure{.refusal = Refusal::HostByteOrder}, "file"); }

// The byte order is looked at first, and then opening and error are ignored, since no system
// call's errno explains that refusal.
std::string treeSaveWords(bool byteOrder, bool opening, int error) {
  if (byteOrder) return "can't write file: " + treeByteOrderWords();
  return systemFailureWords(opening ? "can't open file: " : "can't write file: ", error);
}

std::string codeLengthsRefusedWords(const std::string& reason) { return "bad code lengths: " + reason; }

std::string codeLengthsCountWords(std::size_t count) {
  return codeLengthsRefusedWords(std::to_string(count) + " of them, not 256");
}

}  // namespace huff
