// The owner of the linked trees and lists that a Huffman build makes.
//
// Nodes and cells never change once made and are shared between trees, so no
// one of them can be freed on its own; they are freed all at once, with the
// arena that holds them, once the result has been copied out (into an array
// tree).  An arena is the current one of the thread that makes it, for as
// long as it lives; arenas nest, the inner one holding what is made while it
// stands.  Without an arena, nodes and cells live until the process ends.
//
// Running out of memory is not the end of the process: binTreeMake and
// listCons then give the empty tree or list, every later step stays safe on
// them, and the arena says exhausted(), which the build's caller turns into
// its failure.
#pragma once

#include <cstddef>
#include <vector>

namespace huff {

class NodeArena {
 public:
  NodeArena();
  ~NodeArena();  // frees every node and cell made while it was the current arena
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;

  // True once an allocation has failed: what was built since is incomplete.
  bool exhausted() const { return exhausted_; }

  // A block of bytes (at most a node or a cell) from the current arena of
  // this thread, or from the heap for good when there is none; null when
  // memory has run out.
  static void* allocate(std::size_t bytes);

 private:
  void* take(std::size_t bytes);

  std::vector<unsigned char*> chunks_;
  std::size_t used_ = 0;  // bytes taken from the last chunk
  bool exhausted_ = false;
  NodeArena* outer_;
};

}  // namespace huff
