// What a fault of the .hz library means to a person: the words that huffz and
// huffdump print after the name of the file, in one place.
#pragma once

#include <string>

#include "hz/format.h"

namespace huff {

// "damaged: the file is cut short", "not in .hz format", "read failed: ...";
// "done" for no fault.
std::string hzFaultText(const HzResult& result);

}  // namespace huff
