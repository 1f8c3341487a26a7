// The words of a failure of the .hz container, as huffz and huffdump print
// them after the name of the file: "damaged: the file is cut short", "not in
// .hz format", "read failed: ...".  The hz library returns Failures and never
// words them; this is the one place that does.
#pragma once

#include <string>

#include "common/failure.h"
#include "hz/header.h"

namespace huff {

// The identifier of a tree as it is shown: eight hexadecimal digits.
std::string hzTreeIdText(std::uint32_t id);

// "done" for no failure.
std::string hzFaultWords(const Failure& failure);

}  // namespace huff
