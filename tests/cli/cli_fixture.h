// Runs the real programs in a scratch folder, as a user would, and captures
// standard output, standard error and the exit status exactly.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/scratch.h"

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs build/<program> with the arguments in the scratch folder.  prefix is
  // put in front of the command in the shell (for instance "ulimit -s 1024;");
  // standard input comes from the file input names in the folder.
  RunResult run(const std::string& program, const std::vector<std::string>& args, const std::string& prefix = "",
                const std::string& input = "/dev/null");
  RunResult huff(const std::vector<std::string>& args) { return run("huff", args); }
  RunResult huffz(const std::vector<std::string>& args, const std::string& input = "/dev/null") {
    return run("huffz", args, "", input);
  }
  // Runs a shell command line in the scratch folder; standard output and error
  // of the whole line are captured (a redirection in the line comes first).
  RunResult shell(const std::string& command);

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Names in the scratch folder, for spotting temporaries left behind.
  std::vector<std::string> listing() const;

  std::string dir_;

 private:
  RunResult runLine(const std::string& line);

  std::unique_ptr<testsupport::ScratchFolder> scratch_;
};

std::string shellQuote(const std::string& text);
std::string bytesOf(std::initializer_list<int> values);
// Bytes of every value from a fixed seed.
std::string randomBytes(std::size_t size, unsigned seed);
// Letters, blanks and a little punctuation from a fixed seed: with the
// built-in tree this packs to less than its size.
std::string letterText(std::size_t size, unsigned seed);
// Standard output of every run: the three fixed lines, after the echo line if any.
std::string fixedLines(const std::string& echo = "");
// Copies of build/<name> for each name, in folder (made with mode 0755), that
// any user may run: the build folder may sit where other users cannot enter
// (a clone in a private folder, a root's home).  Empty when done, else why not.
std::string copyProgramsForOtherUsers(const std::string& folder, std::initializer_list<const char*> names);
