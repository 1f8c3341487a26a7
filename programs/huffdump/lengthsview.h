// huffdump lengths [TREE] [TEXT]: a histogram of code lengths, by bytes and
// by share of TEXT; the exit status.
#pragma once

namespace huff {

int lengthsView(const char* treeName, const char* textName);

}  // namespace huff
