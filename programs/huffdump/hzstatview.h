// huffdump stat FILE.hz: the frames of an .hz file, how many, what tree each
// is coded with and what each costs (its code bits against the order-0 bound
// of its own text, and its header bytes); member by member in a file of
// several.
#pragma once

namespace huff {

// Whether name is a regular file that begins with the .hz magic number.
bool isHzFile(const char* name);
// The view; the exit status.  A file that does not expand ends the run with
// its fault and status 10, after the frames already shown.
int hzStatView(const char* name);

}  // namespace huff
