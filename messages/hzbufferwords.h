// The words of a failure of the .hz container met in memory, as the library's
// calls on buffers throw them: huffz's words (hzwords.h) wherever they hold
// for a buffer too, and words of data, not of a file or a tree file, where they
// would not ("damaged: the data is cut short", "has no code in the tree").
#pragma once

#include <string>

#include "common/failure.h"
#include "hz/header.h"

namespace huff {

std::string hzBufferFaultWords(const Failure& failure);

}  // namespace huff
