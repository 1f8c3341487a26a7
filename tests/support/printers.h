// How GoogleTest prints a Failure in a failure message: by name ("TextOpen,
// error 2 (No such file or directory)") rather than as the raw
// bytes of the object.  GoogleTest finds PrintTo next to the type it prints,
// so these live in the namespace of the types, and every test that compares
// one includes this header.
#pragma once

#include <iosfwd>

#include "common/failure.h"

namespace huff {

void PrintTo(Failed code, std::ostream* out);
void PrintTo(const Failure& failure, std::ostream* out);

}  // namespace huff
