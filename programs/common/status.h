// The exit statuses of huff and huffdump, in one place: the programs, their
// usage text and the tests all mean these.
#pragma once

namespace huff {

constexpr int STATUS_DONE = 0;
constexpr int STATUS_FAILED = 10;          // any failure of a run or of a dump
constexpr int STATUS_GENERATE_UNREAD = 2;  // generate mode could not read the text
constexpr int STATUS_USAGE = 2;            // huffdump: a command it does not know

}  // namespace huff
