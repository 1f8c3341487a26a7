// encodeFile and decodeFile (see huff.h): the program's own checked, atomic
// runs with the fast engine, their faults thrown instead of printed.
#include "codec/fastengine.h"
#include "huff/errors.h"
#include "huff/huff.h"
#include "huff/paths.h"
#include "huff/tables.h"
#include "run/coderun.h"
#include "run/namecheck.h"

namespace huff {

static void run(const std::string& text, const std::string& packed, const Tree& tree, bool compressing) {
  detail::guarded([&] {
    const char* textName = fileName(text);
    const char* packedName = fileName(packed);
    const RunNames names{.packedName = packedName, .textName = textName, .compressing = compressing};
    if (const Failure same =
            distinctFilesCheck("", packedName, textName, compressing ? FilesUse::Compress : FilesUse::Expand);
        same.failed()) {
      detail::throwRunFailure(same, names);
    }
    const arrayTree* array = &detail::TreeAccess::tables(tree).tree;
    const Failure ran = runEngine(&fastEngine, array, packedName, textName, compressing, 0, nullptr);
    if (ran.failed()) detail::throwRunFailure(ran, names);
  });
}

void encodeFile(const std::string& text, const std::string& packed, const Tree& tree) {
  run(text, packed, tree, true);
}

void decodeFile(const std::string& packed, const std::string& text, const Tree& tree) {
  run(text, packed, tree, false);
}

// Kept for the programs built against these names, in libhuff.so as well.
void compressFile(const std::string& text, const std::string& packed, const Tree& tree) {
  encodeFile(text, packed, tree);
}

void expandFile(const std::string& packed, const std::string& text, const Tree& tree) {
  decodeFile(packed, text, tree);
}

}  // namespace huff
