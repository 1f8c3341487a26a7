// Generate mode: a Huffman tree from the byte counts of the text itself, saved
// as the tree file.
#pragma once

// Prints "Saved tree" or "mySaved tree FAILED"; a text file that cannot be read
// ends the process with a message and status 2.
void generateTree(const char* treeName, const char* textName);
