// huffdump table [TREE] [TEXT]: one line a byte that has a leaf, with its
// code and its count in TEXT; the exit status.
#pragma once

namespace huff {

int tableView(const char* treeName, const char* textName);

}  // namespace huff
