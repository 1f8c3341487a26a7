// Tree files and tree dumps.
//
// A tree file is 2566 bytes, all 16-bit fields little-endian: the node count
// (512), firstFreeNode, topNode, then 512 entries of Node (1 byte), Left and
// Right (2 bytes each).  The fields are written as they lie in memory, so every
// file operation first makes sure that the host is little-endian.
//
// The saves write the whole file or nothing: the data go to a temporary file in
// the same folder, renamed over the name once complete (a name that is not a
// regular file, such as a device, is written directly).  The loads return 0 for
// a file that ends inside its header or inside the entries that its count
// announces; an entirely empty file loads and replaces nothing.  A count of 0
// or less loads firstFreeNode and topNode only; a count above 512 is refused.
// A refused load leaves the record untouched.
//
// Nothing here prints: the saves and the direct load that report their
// failures with perror are huff's (programs/huff/treereport.h).
#pragma once

#include <cstdio>
#include <span>

#include "arraytree/arraytree.h"
#include "files/atomicfile.h"
#include "common/failure.h"

namespace huff {

constexpr int TREE_FILE_BYTES = 6 + TREE_NODES * 5;

// 'l' little-endian, 'b' big-endian; 'u' (undetermined) only in a build with
// HUFF_NO_BYTE_ORDER_PROBE defined.  The checked wrappers run only on 'l'.
char byteOrder();

int arrayTreeLoad(arrayTree* tree, const char* name);  // through the byte-file helpers
int arrayTreeLoadChecked(arrayTree* tree, const char* name);

// The saves without their report: the whole file or nothing, through the
// byte-file helpers or (helpers false) the C streams.  A failure is
// TreeByteOrder, TreeCreate (the temporary or the file could not be made) or
// TreeWrite (a write, flush, close or the rename failed).
Failure treeFileWrite(const arrayTree* tree, const char* name, bool helpers);
// treeFileWrite up to the final rename: when Done, the whole file is written
// under output's temporary (or directly, for a name that is not a regular
// file), and the caller commits or abandons it.
Failure treeFileWritePending(const arrayTree* tree, const char* name, bool helpers, AtomicOutput* output);
// The load of the C stream file, read to its end and closed: 1 loaded, 0
// refused (the record then untouched) or a host that is not little-endian.
int arrayTreeLoadDirectStream(arrayTree* tree, std::FILE* file);

// The file's image in memory, for formats that carry a tree inside them: the
// bytes a save would write.
void arrayTreeToImage(const arrayTree* tree, unsigned char image[TREE_FILE_BYTES]);

void arrayTreeDumpAssignments(const arrayTree* tree, const char* name);
void arrayTreeDumpInitializer(const arrayTree* tree, const char* name);

// The tree-file parser of every load, the image being the file's bytes: an
// empty image loads and replaces nothing; one that ends inside its header
// (EndsInHeader) or inside the entries its count announces (EndsInEntries), or
// whose count is above 512 (CountAbove512, the count in value), is refused as
// TreeRefused with the record untouched.  HostByteOrder on a host that is not
// little-endian.
Failure arrayTreeLoadImage(arrayTree* tree, std::span<const unsigned char> image);
// arrayTreeLoadChecked with the cause of a failure: the file is read once, so
// a pipe or a FIFO serves as well.  TreeRead with the errno when the file
// cannot be opened or read, or the refusals of arrayTreeLoadImage.
Failure arrayTreeLoadFile(arrayTree* tree, const char* name);
// arrayTreeLoadFile of a stream already open, read to its end and closed; a null
// stream is TreeRead with errno.
Failure arrayTreeLoadOpened(arrayTree* tree, FileHandle file);

}  // namespace huff
