// The tree-file saves and the direct load as the programs use them: the
// library's returning operations (arraytree/treefile.h) with their failures
// reported on standard error through perror: "can't open file" (a direct load
// that cannot open, a save that cannot create), "can't write file" (a failed
// write, flush, close or rename), "not enough free disk space" (the saves
// through the byte-file helpers).  1 done, 0 not.
#pragma once

#include "arraytree/arraytree.h"
#include "files/atomicfile.h"

namespace huff {

int arrayTreeSave(const arrayTree* tree, const char* name);
int arrayTreeSaveChecked(const arrayTree* tree, const char* name);
int arrayTreeLoadDirect(arrayTree* tree, const char* name);  // on the C streams themselves
int arrayTreeSaveDirect(const arrayTree* tree, const char* name);
int arrayTreeLoadDirectChecked(arrayTree* tree, const char* name);
int arrayTreeSaveDirectChecked(const arrayTree* tree, const char* name);
// arrayTreeSaveChecked up to the final rename: on 1 the whole tree file is
// written under output's temporary (or directly, for a name that is not a
// regular file), and the caller commits or abandons it.
int arrayTreeSaveCheckedPending(const arrayTree* tree, const char* name, AtomicOutput* output);

}  // namespace huff
