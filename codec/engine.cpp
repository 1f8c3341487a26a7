// The output of an engine (see engine.h): a name opened as the engines have
// always opened it, or the stream of a complete-or-nothing output.
#include "codec/engine.h"

namespace huff {

FileHandle codecOutputOpen(const CodecOutput& output) {
  if (output.atomic == nullptr) return fileOpen(output.name, FILE_WRITE);
  if (!output.begun && atomicOutputBegin(output.atomic, output.name, output.rules) != 1) return nullptr;
  return atomicOutputStream(output.atomic);
}

}  // namespace huff
