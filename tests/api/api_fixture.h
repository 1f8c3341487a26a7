// Helpers of the library-face tests: the scratch folder and the real programs
// of the CLI tests, for comparing what the library does with what huff does.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "huff/huff.h"

using Bytes = std::vector<std::uint8_t>;

inline std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
inline Bytes bytesFrom(const std::string& text) { return Bytes(text.begin(), text.end()); }

// what() of the Error that call throws; fails the test when it throws none.
template <class Call>
std::string errorOf(Call call) {
  try {
    call();
  } catch (const huff::Error& error) {
    return error.what();
  }
  ADD_FAILURE() << "no huff::Error thrown";
  return "";
}

// What call threw: the Error's code, details and words.  Fails the test when
// it throws no huff::Error.
struct Caught {
  huff::ErrorCode code;
  int systemError;
  int byte;
  std::string what;
  bool outputFailed = false;
  std::optional<std::uint32_t> neededTree{};
};
Caught caught(const std::function<void()>& call);

// A tree file of three leaves: 'a' is "0", 'b' "10", 'c' "11"; no other byte has a code.
std::string threeLeafTreeFile();

// Tree files that huff refuses, each for another reason, in the words of a
// file and of an image in memory.
struct BadTreeFile {
  const char* name;
  std::string bytes;
  std::string fileReason;
  std::string imageReason;
};
std::vector<BadTreeFile> badTreeFiles();
