// The words of the public face's own refusals, and of the system's failures
// it meets, as huff::Error's what() says them: the arguments it refuses, a
// room too small, a stream that fails, a tree that cannot be saved.  The face
// throws them and words nothing itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace huff {

// The words of a failed call of the system: what was being done, then the
// system's words for error ("write failed: No space left on device").
std::string systemFailureWords(const std::string& doing, int error);

std::string outputFullWords();        // the caller's buffer has no room for the result
std::string packedTooShortWords();    // packed data of fewer than 2 bytes, not the empty stream
std::string nulInFileNameWords();     // a file name that holds a NUL byte
std::string countTooLargeWords(int byte, std::uint64_t count);  // a count above 2^63 - 1
std::string codeLengthLimitWords(int limit);                     // a maxCodeLength outside 8..255
std::string levelRefusedWords(int level);                        // a level outside 1..9
std::string noScanWords();                                       // a Compressor's writeTo without a scan
std::string indexRefusedWords();                                 // Index::Always with other trees than frames
std::string valueTypeRefusedWords(std::string_view spelling);    // a type no spelling names
std::string transformNeedsFramesWords();                         // a transform with one tree
std::string movedFromWords(const char* object);                  // a Compressor or Decompressor moved from
std::string givenTreeWords(bool given);  // a tree given but for Trees::Given, or Trees::Given without one
std::string inputAsOutputWords(const std::string& outputName);   // one file named as the input and the output
std::string streamFailedWords(bool output);                      // a std::istream or std::ostream that failed
std::string treeSaveWords(bool byteOrder, bool opening, int error);  // Tree::save
std::string treeByteOrderWords();  // Tree::image on a big-endian host: "tree files need a little-endian host"
std::string codeLengthsRefusedWords(const std::string& reason);      // Tree::fromCodeLengths
std::string codeLengthsCountWords(std::size_t count);                // Tree::fromCodeLengths of another size than 256

}  // namespace huff
