// Sets of short messages as services code them one at a time: JSON records,
// HTTP request headers and log lines, each drawn from a fixed seed by a
// generator of its own (no std distribution, whose results differ between
// libraries), so a seed gives the same messages on every machine.
//
// The fields vary as real ones do: names (a few with accented or CJK letters
// in UTF-8), numbers, hex ids, base64 tokens, paths, timestamps.  Rare bytes
// stay rare, so a tree fitted to one set of a kind meets bytes in another
// (a different seed) that its sample never held, as a service's tree does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace messages {

using Message = std::vector<std::uint8_t>;

enum class Kind { Json, Headers, Logs };

inline constexpr Kind KINDS[] = {Kind::Json, Kind::Headers, Kind::Logs};

const char* kindName(Kind kind);  // "json", "headers", "logs"

// count messages of a kind from a seed.
std::vector<Message> messageSet(Kind kind, std::size_t count, std::uint64_t seed);

// The messages one after another: the sample a tree is fitted to.
Message joined(const std::vector<Message>& set);

// The message count given as argument at of the program's command line, or
// fallback when there is none; anything but a count above 0 ends the
// program with a message and status 2.
std::size_t countArgument(int argc, char** argv, int at, std::size_t fallback);

}  // namespace messages
