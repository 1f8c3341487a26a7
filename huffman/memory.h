// Heap blocks for the nodes and cells of the huffman module.
//
// The linked trees and lists have no failure result, and no caller could go on
// with a null node, so running out of memory ends the process: "out of memory"
// on standard error, then exit status 10 (the status of the driver's fatal).
#pragma once

// Says "out of memory" on standard error and ends the process with status 10.
[[noreturn]] void huffmanOutOfMemory();
