// The scratch-folder fixture for the command-line tests.
#include "cli/cli_fixture.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

#include "support/english_text.h"

std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Single quotes allow no escape inside them, so the string is closed, an escaped quote added
      // and the string reopened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string programCommand(const std::string& name) { return shellQuote(std::string(HUFF_BINARY_DIR) + "/" + name); }

std::string bytesOf(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

std::string letterText(std::size_t size, unsigned seed) {
  static const char alphabet[] = "etaoinshrdlu etaoin ETAOIN,.\n";
  std::mt19937 generator(seed);
  std::string text(size, ' ');
  // sizeof counts the terminating null, so the 1 keeps it out of the text. Letters repeated in the
  // alphabet come up more often: e fills 2 of the 29 places.
  for (char& c : text) c = alphabet[generator() % (sizeof alphabet - 1)];
  return text;
}

std::vector<std::vector<std::string>> wordRows(const std::string& text) {
  std::istringstream lines(text);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    // A blank line still adds an empty row, so row numbers match line numbers.
    rows.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
  }
  return rows;
}

std::string fixedLines(const std::string& echo) {
  return echo + "arrayTree = 3076\narrayTree = 3076\nchar = 1\n";
}

bool waitFor(const std::string& name) {
  // 12000 tries with 5 ms after each give at least 60 seconds.
  for (int tries = 0; tries < 12000; ++tries) {
    if (testsupport::exists(name)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void CliTest::SetUp() {
  scratch_ = std::make_unique<testsupport::ScratchFolder>("huff-cli");
  ASSERT_TRUE(scratch_->made());
  dir_ = scratch_->folder();
}

void CliTest::TearDown() {
  // Mounts inside the folder must be gone by now, which is why FaultsTest detaches its own before
  // calling this.
  scratch_->remove();
  EXPECT_FALSE(testsupport::exists(dir_)) << "the scratch folder is still there: " << dir_;
}

RunResult CliTest::runLine(const std::string& line) {
  const int raw = std::system(("sh -c " + shellQuote(line)).c_str());
  RunResult result;
  if (WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  // A shell reports a child killed by a signal as 128 plus its number; adding it here gives the
  // same when the shell process itself dies of one. SIGTERM, 15, is 143 either way.
  if (WIFSIGNALED(raw)) result.status = 128 + WTERMSIG(raw);
  result.out = read(".stdout");
  result.err = read(".stderr");
  // Left in place, the captures would show up in listing().
  std::remove(path(".stdout").c_str());
  std::remove(path(".stderr").c_str());
  return result;
}

std::string CliTest::english(std::size_t size, std::uint64_t seed) {
  const std::vector<std::uint8_t> bytes = testtext::englishLikeText(size, seed);
  return std::string(bytes.begin(), bytes.end());
}

RunResult CliTest::run(const std::string& program, const std::vector<std::string>& args, const std::string& prefix,
                       const std::string& input) {
  std::string command = "cd " + shellQuote(dir_) + " && " + prefix + " " + programCommand(program);
  for (const std::string& arg : args) {
    command += ' ';
    command += shellQuote(arg);
  }
  // The redirections bind to the program alone, so output of prefix is not captured. A relative
  // input is found in the scratch folder because cd comes first.
  return runLine(command + " >.stdout 2>.stderr <" + shellQuote(input));
}

RunResult CliTest::shell(const std::string& command) {
  // The braces put the whole line under one redirection. The closing one needs the semicolon
  // before it, so command must not end in ; or & itself.
  return runLine("cd " + shellQuote(dir_) + " && { " + command + "; } >.stdout 2>.stderr </dev/null");
}

void CliTest::write(const std::string& name, const std::string& bytes) const {
  ASSERT_TRUE(testsupport::writeText(path(name), bytes)) << name;
}

std::string CliTest::read(const std::string& name) const { return testsupport::readText(path(name)); }

bool CliTest::exists(const std::string& name) const {
  // Tests opening for reading, so a dangling link counts as absent.
  std::ifstream file(path(name));
  return file.good();
}

std::vector<std::string> CliTest::listing() const {
  std::vector<std::string> names = scratch_->entries();
  // Folder order is not fixed; sorting lets tests compare with a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> CliTest::temporaries() const {
  std::vector<std::string> found;
  for (const std::string& name : listing()) {
    if (name.rfind(".huff-", 0) == 0) found.push_back(name);
  }
  return found;
}

bool CliTest::startHeld(const std::string& point, const std::vector<std::string>& args) {
  if (!holds_) {
    holds_ = std::make_unique<testsupport::ScratchFolder>("huffz-hold");
    if (!holds_->made()) return false;
  }
  // A fresh number for each run keeps the marker files of an earlier one from being taken for this
  // one's.
  held_ = holds_->path("run-" + std::to_string(++heldRuns_));
  // Appended piece by piece: a literal put before a string trips a false
  // warning of GCC 12 (-Wrestrict).
  std::string command = "(cd ";
  const auto add = [&command](const char* literal, const std::string& word) {
    command += literal;
    command += shellQuote(word);
  };
  add("", dir_);
  // A signal that a test sends it leaves no core in the scratch folder.
  add(" && ulimit -c 0 && HUFFZ_TEST_POINT=", point + ":" + held_);
  add(" ", std::string(HUFF_BINARY_DIR) + "/huffz_hooked");
  for (const std::string& arg : args) add(" ", arg);
  add(" >", held_ + ".out");
  add(" 2>", held_ + ".err");
  // Written after the program ends, whatever its status, so .out and .err are complete by then.
  add(" </dev/null; echo $? >", held_ + ".status");
  command += ") &";
  const std::string line = "sh -c " + shellQuote(command);
  // Zero says only that the background job was launched; the .reached file shows that the program
  // stands at its point.
  if (std::system(line.c_str()) != 0) return false;
  return waitFor(held_ + ".reached");
}

pid_t CliTest::heldProcess() const {
  const std::string pid = testsupport::readText(held_ + ".reached");
  // Check for 0 before signalling: kill with pid 0 reaches the caller's whole process group.
  return pid.empty() ? 0 : static_cast<pid_t>(std::stol(pid));
}

RunResult CliTest::waitHeld() {
  RunResult result;
  // The shell creates .status before echo fills it, hence the second wait below, of about 5
  // seconds at most.
  if (!waitFor(held_ + ".status")) {
    ADD_FAILURE() << "the held run did not end";
    return result;
  }
  // The status file is complete once it ends with its line break.
  for (int tries = 0; tries < 1000 && testsupport::readText(held_ + ".status").find('\n') == std::string::npos; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.status = std::stoi(testsupport::readText(held_ + ".status"));
  result.out = testsupport::readText(held_ + ".out");
  result.err = testsupport::readText(held_ + ".err");
  return result;
}

RunResult CliTest::finishHeld() {
  // The empty file's existence is the go-ahead; nothing is written into it.
  std::FILE* go = std::fopen((held_ + ".go").c_str(), "w");
  if (go != nullptr) std::fclose(go);
  return waitHeld();
}

OtherUserFolder::OtherUserFolder(std::initializer_list<const char*> programs) {
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) {
    unavailable_ = "no user nobody";
    return;
  }
  uid = nobody->pw_uid;
  gid = nobody->pw_gid;
  make(programs);
}

OtherUserFolder::OtherUserFolder(uid_t uid, gid_t gid, std::initializer_list<const char*> programs)
    : uid(uid), gid(gid) {
  make(programs);
}

// Stops at the first obstacle and records it in unavailable_, which callers must find empty before
// using the folder.
void OtherUserFolder::make(std::initializer_list<const char*> programs) {
  if (geteuid() != 0) {
    unavailable_ = "needs root, to run programs as another user";
    return;
  }
  if (std::system("command -v setpriv >/dev/null 2>&1") != 0) {
    unavailable_ = "needs setpriv, to run programs as another user";
    return;
  }
  const std::string bin = path("bin");
  // mkdir's mode is cut by the umask, so chmod sets it again: under umask 077 bin would be 0700
  // and closed to the other user.
  if (!folder_.made() || chmod(folder().c_str(), 0755) != 0 || mkdir(bin.c_str(), 0755) != 0 ||
      chmod(bin.c_str(), 0755) != 0) {
    unavailable_ = "no folder under /tmp for other users";
    return;
  }
  for (const char* name : programs) {
    std::error_code failed;
    std::filesystem::copy_file(std::string(HUFF_BINARY_DIR) + "/" + name, program(name), failed);
    if (failed) {
      unavailable_ = std::string("cannot copy ") + name + ": " + failed.message();
      return;
    }
    if (chmod(program(name).c_str(), 0755) != 0) {
      unavailable_ = std::string("cannot make ") + name + " runnable";
      return;
    }
  }
}

std::string OtherUserFolder::ownedFolder(const std::string& name) const {
  const std::string made = path(name);
  mkdir(made.c_str(), 0755);
  // A folder that could not be made fails here too, and gives the empty name.
  if (chown(made.c_str(), uid, gid) != 0) return "";
  return made;
}

std::string OtherUserFolder::asUser(const std::string& command) const {
  // Quoted twice: the folder for the inner sh, then the whole line for the shell that starts
  // setpriv. Clearing the groups drops root's supplementary ones, which would otherwise still
  // grant access.
  return "setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(gid) + " --clear-groups sh -c " +
         shellQuote("cd " + shellQuote(folder()) + " && " + command);
}
