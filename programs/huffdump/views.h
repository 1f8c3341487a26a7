// The views of huffdump that a person reads: how well trees code a text
// (stat, and the frames of an .hz file), the code of every byte (table), the
// tree as a picture (dot, and a page to explore it in a browser, html), the
// spread of code lengths (lengths), the steps of the build of a text's tree
// (steps) and a packed file's bits code by code (split).
#pragma once

namespace huff {

// True for the commands below.
bool isHuffdumpView(const char* command);
// Runs argv[1] with its arguments; the exit status (2 with a usage line for a
// wrong number of files or an option the view does not take).
int huffdumpView(int argc, char** argv);

extern const char huffdumpViewsUsage[];

}  // namespace huff
