// A context model as a frame stores it: its K trees and its map in a few
// dozen bytes a tree.
//
//   bytes  field
//       1  bits 0..5: K - 1 (1 to 64 trees); bits 6..7: the context source
//          (0 the byte before, 1 the byte beside; 2 and 3 are refused)
//      32  the alphabet: bit b%8 of byte b/8 set for each byte that has a
//          code in some tree
//    rest  a bit stream, the highest bit of each byte first, to a whole
//          byte with 0 bits:
//           4 bits  the longest code, L (1 to 12)
//           L+1 of  3 bits: the length of the code of each length value
//                   0 (no code) to L, 0 for a value that does not occur; a
//                   single value that occurs has 1 there and takes no bits
//                   in what follows
//           K of    each tree: the length value of each byte of the
//                   alphabet, in ascending order, in that code
//           (K > 1) the map: the tree (ceil(log2 K) bits) of each context
//                   that can occur, in ascending order: with the byte
//                   before, 0 and the bytes of the alphabet; with the byte
//                   beside, every byte from 0 to 255
//
// The code of the length values is canonical over its lengths (1 to 7
// bits), as the trees are, and made for the trees at hand: a tree of a
// context covers only part of the alphabet, so the value 0 is frequent and
// short.  A context that cannot occur maps to tree 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "context/contextmodel.h"
#include "common/failure.h"

namespace huff {

inline constexpr std::size_t CONTEXT_ALPHABET_BYTES = 32;
// The stored bytes of a model of one tree of two codes, the least there is.
inline constexpr std::size_t CONTEXT_MODEL_LEAST_BYTES = 1 + CONTEXT_ALPHABET_BYTES + 1;

// For a model that has passed contextModelCheck: the bytes contextPutModel
// appends, found without making them.
std::size_t contextModelBytes(const ContextModel& model);
void contextPutModel(const ContextModel& model, std::vector<std::uint8_t>* bytes);

// Reads a stored model from the start of bytes, which may go on past it:
// done with *model set and *used its bytes when they hold a model that
// passes contextModelCheck, its padding 0 bits; else LengthsRefused with
// LengthsCutShort (bytes end inside it) or LengthsUnsound, *model
// untouched.
Failure contextGetModel(std::span<const std::uint8_t> bytes, ContextModel* model, std::size_t* used);

}  // namespace huff
