// The words of a Failure, as a person reads them: the programs print them and
// the public face throws them as the what() of huff::Error, so a failure says
// the same through either.  The libraries under this one return Failures and
// never word them; the words of huffz's own container faults are huffz's
// (programs/huffz/report.h), over refusalWords.
#pragma once

#include <string>

#include "common/failure.h"

namespace huff {

// What was refused, and why: "node 7 is reached twice", "its node count 600
// is above 512", "the code lengths do not make a whole tree".  holder names
// what held a tree file's bytes, "file" or "image".
std::string refusalWords(const Failure& failure, const char* holder = "file");

// What a fatal line says: the message, then its reason.
struct FailureWords {
  std::string message;  // "Read tree FAILED", "same file a.txt", "bit open fail"
  std::string reason;   // the system's description of the errno, or what is wrong
  std::string line() const { return message + ": " + reason; }
};

// The names of a run on files, which its words name.
struct RunNames {
  const char* treeName = "";
  const char* packedName = "";
  const char* textName = "";
  bool compressing = true;
};

// A failure of a run on files, its tree load and its checks included, in the
// words huff prints: "Read tree FAILED: No such file or directory", "text open
// fail a.txt: ...", "same file a: the text file and the packed file must be
// different files", "no code for byte 100: the tree has no leaf for it".
FailureWords runFailureWords(const Failure& failure, const RunNames& run);
// A tree image in memory that does not load or check: "bad tree image: ...".
FailureWords treeImageWords(const Failure& failure);

}  // namespace huff
