// Runs the real programs in a scratch folder, as a user would, and captures
// standard output, standard error and the exit status exactly.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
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

  // size bytes of the generated English-like text of this seed.
  static std::string english(std::size_t size, std::uint64_t seed = 1);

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
  // The temporaries of outputs in the scratch folder, pending or left behind.
  std::vector<std::string> temporaries() const;

  // Starts huffz_hooked with the arguments in the scratch folder, in the
  // background, to stand still at the test point (programs/huffz/testpoint.h);
  // true once it stands there.  finishHeld lets it go on and gives its result
  // once it has ended.  What the run writes of its own is kept apart from the
  // scratch folder, whose listing stays the test's.
  bool startHeld(const std::string& point, const std::vector<std::string>& args);
  RunResult finishHeld();
  // The held run's process, and its result once it has ended by itself (a
  // signal the test sent it, say) without being let go.
  pid_t heldProcess() const;
  RunResult waitHeld();

  std::string dir_;

 private:
  RunResult runLine(const std::string& line);

  std::unique_ptr<testsupport::ScratchFolder> scratch_;
  std::unique_ptr<testsupport::ScratchFolder> holds_;
  std::string held_;  // the files of the held run: held_ + ".reached", ".go", ".out", ".err", ".status"
  int heldRuns_ = 0;
};

// A folder of programs that another user runs, under /tmp where any user can
// reach it (the scratch folder, and the build folder with the programs, may
// sit where other users cannot enter: a private clone, a root's home).  Only
// root can run programs as another user, and only with setpriv.
class OtherUserFolder {
 public:
  // For the user nobody.
  explicit OtherUserFolder(std::initializer_list<const char*> programs);
  // For a user of this uid and gid, who need not exist.
  OtherUserFolder(uid_t uid, gid_t gid, std::initializer_list<const char*> programs);

  // Why runs as the other user cannot be made here, or empty.
  const std::string& unavailable() const { return unavailable_; }
  const std::string& folder() const { return folder_.folder(); }
  std::string path(const std::string& name) const { return folder_.path(name); }
  // The copy of a program, which the other user may run.
  std::string program(const std::string& name) const { return folder_.path("bin/" + name); }
  // A folder inside that the other user owns and may write into; empty when
  // it cannot be given to that user.
  std::string ownedFolder(const std::string& name) const;
  // A shell command that runs command as the other user, in the folder.
  std::string asUser(const std::string& command) const;

  uid_t uid = 0;
  gid_t gid = 0;

 private:
  void make(std::initializer_list<const char*> programs);

  std::string unavailable_;
  testsupport::ScratchFolder folder_{"huff-other-user"};
};

std::string shellQuote(const std::string& text);
// build/<name>, quoted for a shell line.
std::string programCommand(const std::string& name);
std::string bytesOf(std::initializer_list<int> values);
// Bytes of every value from a fixed seed.
std::string randomBytes(std::size_t size, unsigned seed);
// Letters, blanks and a little punctuation from a fixed seed: with the
// built-in tree this packs to less than its size.
std::string letterText(std::size_t size, unsigned seed);
// Standard output of every run: the three fixed lines, after the echo line if any.
std::string fixedLines(const std::string& echo = "");
// The words of each line of text, as a listing's columns.
std::vector<std::vector<std::string>> wordRows(const std::string& text);
// True once the file exists; false when it has not come within a minute.
bool waitFor(const std::string& name);
