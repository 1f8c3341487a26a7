// See paths.h.
#include "huff/paths.h"

#include "huff/huff.h"
#include "messages/facewords.h"

namespace huff {

// Returns path's own characters, not a copy, so the pointer lasts only while path lives unchanged.
const char* fileName(const std::string& path) {
  if (path.find('\0') != std::string::npos) throw Error(ErrorCode::BadArgument, nulInFileNameWords());
  return path.c_str();
}

}  // namespace huff
