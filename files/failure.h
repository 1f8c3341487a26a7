// What went wrong, as every library returns it: what failed, the system's
// errno where there is one, and the words of a refusal where errno has none.
// The libraries never print it; the programs turn it into their message and
// exit status, and the public face into the exception it throws.
#pragma once

#include <string>

namespace huff {

enum class Failed {
  None,
  // A run of the coder on files.
  TextOpen,     // the text file cannot be opened (compress) or created (expand)
  TextRead,     // a read of the text failed (generate mode's counting too)
  TextWrite,    // a write, flush or close of the text file failed
  PackedOpen,   // compress: "compress open fail"; expand: "bit open fail" (error 0:
                //   the file opened but is shorter than two bytes and is not
                //   the single byte of the empty text)
  PackedRead,
  PackedWrite,  // a write, flush or close of the packed file failed
  NoCode,       // the text holds a byte that has no leaf in the tree
  SameFile,     // two of a run's names are one file
  // A tree file.
  TreeByteOrder,  // the host is not little-endian
  TreeCreate,     // the file, or its temporary, cannot be made ("can't open file")
  TreeWrite,      // a write, flush, close or the rename failed ("can't write file")
  TreeRead,       // the file cannot be opened or read
  TreeRefused,    // what the file (or an image of one) holds makes no usable tree
  // Anywhere.
  OutOfMemory,
};

struct Failure {
  Failed failure = Failed::None;
  int error = 0;        // errno of a system failure, else 0
  int symbol = -1;      // NoCode: the byte without a code
  std::string reason{};  // a refusal's own words, where errno has none

  bool failed() const { return failure != Failed::None; }
};

}  // namespace huff
