// The scratch-folder fixture for the command-line tests.
#include "cli/cli_fixture.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>

std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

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
  for (char& c : text) c = alphabet[generator() % (sizeof alphabet - 1)];
  return text;
}

std::string fixedLines(const std::string& echo) {
  return echo + "arrayTree = 3076\narrayTree = 3076\nchar = 1\n";
}

std::string copyProgramsForOtherUsers(const std::string& folder, std::initializer_list<const char*> names) {
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return "cannot make " + folder;
  if (chmod(folder.c_str(), 0755) != 0) return "cannot open " + folder + " to other users";
  for (const char* name : names) {
    const std::string copy = folder + "/" + name;
    std::error_code failed;
    std::filesystem::copy_file(std::string(HUFF_BINARY_DIR) + "/" + name, copy,
                               std::filesystem::copy_options::overwrite_existing, failed);
    if (failed) return std::string("cannot copy ") + name + ": " + failed.message();
    if (chmod(copy.c_str(), 0755) != 0) return std::string("cannot make ") + name + " runnable";
  }
  return "";
}

void CliTest::SetUp() {
  scratch_ = std::make_unique<testsupport::ScratchFolder>("huff-cli");
  ASSERT_TRUE(scratch_->made());
  dir_ = scratch_->folder();
}

void CliTest::TearDown() {
  scratch_->remove();
  EXPECT_FALSE(testsupport::exists(dir_)) << "the scratch folder is still there: " << dir_;
}

RunResult CliTest::runLine(const std::string& line) {
  const int raw = std::system(("sh -c " + shellQuote(line)).c_str());
  RunResult result;
  if (WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) result.status = 128 + WTERMSIG(raw);
  result.out = read(".stdout");
  result.err = read(".stderr");
  std::remove(path(".stdout").c_str());
  std::remove(path(".stderr").c_str());
  return result;
}

RunResult CliTest::run(const std::string& program, const std::vector<std::string>& args, const std::string& prefix,
                       const std::string& input) {
  std::string command = "cd " + shellQuote(dir_) + " && " + prefix + " " +
                        shellQuote(std::string(HUFF_BINARY_DIR) + "/" + program);
  for (const std::string& arg : args) {
    command += ' ';
    command += shellQuote(arg);
  }
  return runLine(command + " >.stdout 2>.stderr <" + shellQuote(input));
}

RunResult CliTest::shell(const std::string& command) {
  return runLine("cd " + shellQuote(dir_) + " && { " + command + "; } >.stdout 2>.stderr </dev/null");
}

void CliTest::write(const std::string& name, const std::string& bytes) const {
  ASSERT_TRUE(testsupport::writeText(path(name), bytes)) << name;
}

std::string CliTest::read(const std::string& name) const { return testsupport::readText(path(name)); }

bool CliTest::exists(const std::string& name) const {
  std::ifstream file(path(name));
  return file.good();
}

std::vector<std::string> CliTest::listing() const {
  std::vector<std::string> names = scratch_->entries();
  std::sort(names.begin(), names.end());
  return names;
}
