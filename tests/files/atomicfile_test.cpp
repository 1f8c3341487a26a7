// Complete-or-nothing outputs (files/atomicfile.h).
#include "files/atomicfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/files_test_support.h"

using namespace huff;

namespace {

using files_test::exists;
using files_test::permissionsOf;
using files_test::readText;
using files_test::writeText;
using files_test::writeThrough;
namespace fs = std::filesystem;

class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : old_(umask(mask)) {}
  ~UmaskScope() { umask(old_); }
  UmaskScope(const UmaskScope&) = delete;
  UmaskScope& operator=(const UmaskScope&) = delete;

 private:
  mode_t old_;
};

std::string canonical(const std::string& name) { return fs::canonical(name).string(); }

// The temporaries in a folder and the folders below it.
std::vector<std::string> temporariesIn(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied)) {
    const std::string base = entry.path().filename().string();
    if (base.rfind(".huff-", 0) == 0) found.push_back(base);
  }
  return found;
}

std::string temporaryOf(const AtomicOutput& output) {
  return (fs::path(output.finalName).parent_path() / output.temporaryBase).string();
}

bool isRegularFile(const std::string& name) {
  struct stat info {};
  return lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isSymbolicLink(const std::string& name) {
  struct stat info {};
  return lstat(name.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

class AtomicFile : public files_test::ScratchTest {
 protected:
  void TearDown() override {
    // No test may leave a temporary behind.
    EXPECT_EQ(temporariesIn(folder()), std::vector<std::string>{});
    files_test::ScratchTest::TearDown();
  }

  // Checks the temporary that Begin made for finalName: a hidden file of its
  // own, next to the final name, and the only one there.
  void expectTemporaryBeside(const AtomicOutput& output, const std::string& finalName) {
    EXPECT_EQ(output.kind, AtomicOutput::Kind::Temporary);
    EXPECT_EQ(output.finalName, finalName);
    const std::string base = output.temporaryBase;
    EXPECT_EQ(base.rfind(".huff-", 0), 0u) << base;
    EXPECT_EQ(base.size(), 12u) << base;
    EXPECT_EQ(temporariesIn(fs::path(finalName).parent_path()), std::vector<std::string>{base});
    EXPECT_TRUE(isRegularFile(temporaryOf(output)));
  }

  // For names that must be written directly, /dev/null among them: a Commit of
  // a temporary would rename it over the device, so an output that is not
  // direct is abandoned and the test stops there.
  void failUnlessNamed(AtomicOutput* output) {
    if (output->kind != AtomicOutput::Kind::Named) {
      const std::string temporary = output->temporaryBase;
      atomicOutputAbandon(output);
      FAIL() << "a temporary " << temporary << " was made for " << output->finalName;
    }
  }

  // The folder's entries, hidden ones included.
  std::size_t entriesIn(const std::string& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
    return count;
  }
};

// A new name: the temporary exists, the final name does not, until Commit.
TEST_F(AtomicFile, NewNameAppearsOnlyAtCommit) {
  const std::string name = path("out.huf");
  AtomicOutput output;
  ASSERT_EQ(atomicOutputBegin(&output, name.c_str()), 1);
  expectTemporaryBeside(output, name);
  EXPECT_FALSE(exists(name));
  const std::string temporary = temporaryOf(output);
  EXPECT_TRUE(readText(temporary).empty());

  writeThrough(&output, "packed bytes");
  EXPECT_FALSE(exists(name));
  EXPECT_EQ(readText(temporary), "packed bytes");

  ASSERT_EQ(atomicOutputCommit(&output), 1);
  EXPECT_EQ(readText(name), "packed bytes");
  EXPECT_FALSE(exists(temporary));
  EXPECT_EQ(output.kind, AtomicOutput::Kind::Named);
  EXPECT_EQ(output.fd, -1);
  EXPECT_EQ(entriesIn(folder()), 1u);
}

// A new file gets the permissions that creating it would have given: 0666
// less the umask, on the temporary already and on the committed file.
TEST_F(AtomicFile, NewFileGetsTheUmaskPermissions) {
  for (const mode_t mask : {022, 077, 002, 0}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    const UmaskScope scope(mask);
    const std::string name = path("new" + std::to_string(mask));
    AtomicOutput output;
    ASSERT_EQ(atomicOutputBegin(&output, name.c_str()), 1);
    const int expected = static_cast<int>(0666 & ~mask);
    EXPECT_EQ(permissionsOf(temporaryOf(output)), expected);
    ASSERT_EQ(atomicOutputCommit(&output), 1);
    EXPECT_EQ(permissionsOf(name), expected);
  }
}

// Commit replaces an existing file in one step and keeps its permission bits,
// whatever the umask says.
TEST_F(AtomicFile, CommitReplacesAndKeepsPermissions) {
  const UmaskScope scope(077);
  for (const int bits : {0600, 0640, 0644, 0755, 0700, 0604}) {
    SCOPED_TRACE("mode " + std::to_string(bits));
    const std::string name = path("existing");
    writeText(name, "old contents, longer than the new");
    ASSERT_EQ(chmod(name.c_str(), static_cast<mode_t>(bits)), 0);

    AtomicOutput output;
    ASSERT_EQ(atomicOutputBegin(&output, name.c_str()), 1);
    expectTemporaryBeside(output, name);
    EXPECT_EQ(permissionsOf(temporaryOf(output)), bits);
    EXPECT_EQ(readText(name), "old contents, longer than the new") << "Begin touched the old file";

    writeThrough(&output, "new");
    ASSERT_EQ(atomicOutputCommit(&output), 1);
    EXPECT_EQ(readText(name), "new");
    EXPECT_EQ(permissionsOf(name), bits);
    EXPECT_EQ(entriesIn(folder()), 1u);
  }
}

// Abandon removes the temporary; the old file, or the absence of one, stays.
TEST_F(AtomicFile, AbandonLeavesTheOldStateAlone) {
  struct Case {
    const char* name;
    bool existed;
  };
  for (const Case& c : {Case{"existing", true}, Case{"absent", false}}) {
    SCOPED_TRACE(c.name);
    const std::string name = path(c.name);
    if (c.existed) writeText(name, "old");
    AtomicOutput output;
    ASSERT_EQ(atomicOutputBegin(&output, name.c_str()), 1);
    expectTemporaryBeside(output, name);
    writeThrough(&output, "half written");
    const std::string temporary = temporaryOf(output);

    atomicOutputAbandon(&output);
    EXPECT_FALSE(exists(temporary));
    EXPECT_EQ(output.kind, AtomicOutput::Kind::Named);
    if (c.existed) {
      EXPECT_EQ(readText(name), "old");
    } else {
      EXPECT_FALSE(exists(name));
    }
    atomicOutputAbandon(&output);  // a second time does nothing
    if (c.existed) {
      EXPECT_EQ(readText(name), "old");
    }
  }
  EXPECT_EQ(entriesIn(folder()), 1u);
}

// Through a symbolic link the file it points to is replaced, next to itself,
// and the link is left as it was.
TEST_F(AtomicFile, SymbolicLinkReplacesItsTargetAndStays) {
  ASSERT_TRUE(fs::create_directory(path("a")));
  ASSERT_TRUE(fs::create_directory(path("b")));
  struct Case {
    const char* link;
    const char* linkText;  // what the link holds
    const char* target;
  };
  const Case cases[] = {
      {"link", "target", "target"},              // relative, same folder
      {"a/link", "../b/target", "b/target"},     // relative, another folder
      {"a/chain", "link", "a/link"},             // a link to a link (to b/target)
  };
  writeText(path("target"), "old");
  writeText(path("b/target"), "old");
  ASSERT_EQ(chmod(path("b/target").c_str(), 0640), 0);
  ASSERT_EQ(symlink("target", path("link").c_str()), 0);
  ASSERT_EQ(symlink("../b/target", path("a/link").c_str()), 0);
  ASSERT_EQ(symlink("link", path("a/chain").c_str()), 0);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const std::string link = path(c.link);
    const std::string target = canonical(link);
    const int bits = permissionsOf(target);
    AtomicOutput output;
    ASSERT_EQ(atomicOutputBegin(&output, link.c_str()), 1);
    expectTemporaryBeside(output, target);
    writeThrough(&output, std::string("through ") + c.link);
    ASSERT_EQ(atomicOutputCommit(&output), 1);

    EXPECT_TRUE(isSymbolicLink(link));
    EXPECT_EQ(fs::read_symlink(link).string(), c.linkText);
    EXPECT_TRUE(isRegularFile(target));
    EXPECT_EQ(readText(target), std::string("through ") + c.link);
    EXPECT_EQ(permissionsOf(target), bits);
  }
  // Nothing left over: a, b, link and target; a/link and a/chain; b/target.
  EXPECT_EQ(entriesIn(folder()), 4u);
  EXPECT_EQ(entriesIn(path("a")), 2u);
  EXPECT_EQ(entriesIn(path("b")), 1u);
}

// A link to a name that does not exist: written directly through the link,
// which creates its target.
TEST_F(AtomicFile, DanglingLinkIsWrittenThrough) {
  const std::string link = path("dangling");
  ASSERT_EQ(symlink("made", link.c_str()), 0);
  AtomicOutput output;
  ASSERT_EQ(atomicOutputBegin(&output, link.c_str()), 1);
  EXPECT_EQ(output.kind, AtomicOutput::Kind::Named);
  EXPECT_EQ(output.finalName, link);
  writeThrough(&output, "made through the link");
  EXPECT_EQ(atomicOutputCommit(&output), 1);
  EXPECT_TRUE(isSymbolicLink(link));
  EXPECT_EQ(readText(path("made")), "made through the link");
}

// Names that are not regular files are written as they are: nothing is
// created beside them and nothing is pending.
TEST_F(AtomicFile, NonRegularFilesAreDirect) {
  ASSERT_TRUE(fs::create_directory(path("folder")));
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  for (const std::string& name : {std::string("/dev/null"), path("folder"), path("fifo")}) {
    SCOPED_TRACE(name);
    AtomicOutput output;
    ASSERT_EQ(atomicOutputBegin(&output, name.c_str()), 1);
    ASSERT_NO_FATAL_FAILURE(failUnlessNamed(&output));
    EXPECT_EQ(output.finalName, name);
    EXPECT_EQ(atomicOutputCommit(&output), 1);
    atomicOutputAbandon(&output);
  }
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(entriesIn(folder()), 2u);
}

// The signal handler's walk removes every temporary still pending, however
// many there are and in whatever folders, and nothing that is settled.
TEST_F(AtomicFile, RemovePendingRemovesEveryPendingTemporary) {
  ASSERT_TRUE(fs::create_directory(path("a")));
  ASSERT_TRUE(fs::create_directory(path("b")));
  writeText(path("committed"), "old");
  AtomicOutput committed;
  ASSERT_EQ(atomicOutputBegin(&committed, path("committed").c_str()), 1);
  writeThrough(&committed, "new");
  ASSERT_EQ(atomicOutputCommit(&committed), 1);

  std::vector<AtomicOutput> outputs(12);
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const std::string name = path(std::string(k % 2 == 0 ? "a/" : "b/") + std::to_string(k));
    ASSERT_EQ(atomicOutputBegin(&outputs[k], name.c_str()), 1);
  }
  EXPECT_EQ(temporariesIn(folder()).size(), outputs.size());
  atomicOutputRemovePending();
  EXPECT_EQ(temporariesIn(folder()), std::vector<std::string>{});
  EXPECT_EQ(readText(path("committed")), "new");
  for (AtomicOutput& output : outputs) atomicOutputAbandon(&output);
}

// A bare name is looked up in the working folder, and so is its temporary.
TEST_F(AtomicFile, BareNameUsesTheWorkingFolder) {
  char here[PATH_MAX];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(folder().c_str()), 0);
  AtomicOutput output;
  const int begun = atomicOutputBegin(&output, "bare.txt");
  if (begun == 1) {
    EXPECT_EQ(output.kind, AtomicOutput::Kind::Temporary);
    EXPECT_EQ(temporariesIn("."), std::vector<std::string>{output.temporaryBase});
    writeThrough(&output, "bare");
    EXPECT_EQ(atomicOutputCommit(&output), 1);
  }
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(begun, 1);
  EXPECT_EQ(readText(path("bare.txt")), "bare");
}

// Begin in a folder that does not exist: 0, with the system's reason.
TEST_F(AtomicFile, BeginFailsInAMissingFolder) {
  AtomicOutput output;
  errno = 0;
  EXPECT_EQ(atomicOutputBegin(&output, path("no/such/out").c_str()), 0);
  EXPECT_EQ(errno, ENOENT);
}

// A Commit whose rename fails (the final name has become a folder meanwhile):
// 0 with errno set, the temporary removed and nothing pending.
TEST_F(AtomicFile, FailedCommitRemovesTheTemporary) {
  const std::string name = path("out");
  AtomicOutput output;
  ASSERT_EQ(atomicOutputBegin(&output, name.c_str()), 1);
  writeThrough(&output, "lost");
  const std::string temporary = temporaryOf(output);
  ASSERT_TRUE(fs::create_directory(name));
  writeText(name + "/inside", "keeps the folder non-empty");

  errno = 0;
  EXPECT_EQ(atomicOutputCommit(&output), 0);
  EXPECT_NE(errno, 0);
  EXPECT_FALSE(exists(temporary));
  EXPECT_TRUE(fs::is_directory(name));
}

}  // namespace

namespace {

// A pair is replaced together or not at all: when the second rename fails,
// the first file is put back as it was (or removed, when it is new).
TEST_F(AtomicFile, PairIsCommittedTogetherOrNotAtAll) {
  const struct {
    const char* what;
    bool firstExisted;
    bool secondFails;
  } cases[] = {
      {"both replaced", true, false},
      {"both new", false, false},
      {"second fails, first put back", true, true},
      {"second fails, new first removed", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string first = path("first");
    const std::string second = path("second");
    fs::remove_all(first);
    fs::remove_all(second);
    if (c.firstExisted) writeText(first, "old first");
    writeText(second, "old second");
    AtomicOutput a;
    AtomicOutput b;
    ASSERT_EQ(atomicOutputBegin(&a, first.c_str()), 1);
    ASSERT_EQ(atomicOutputBegin(&b, second.c_str()), 1);
    writeThrough(&a, "new first");
    writeThrough(&b, "new second");
    if (c.secondFails) {
      fs::remove(second);
      ASSERT_TRUE(fs::create_directory(second));
      writeText(second + "/inside", "keeps the folder non-empty");
    }
    errno = 0;
    EXPECT_EQ(atomicOutputCommitBoth(&a, &b), c.secondFails ? 0 : 1);
    if (c.secondFails) {
      EXPECT_NE(errno, 0);
      if (c.firstExisted) {
        EXPECT_EQ(readText(first), "old first");
      } else {
        EXPECT_FALSE(exists(first));
      }
      EXPECT_TRUE(fs::is_directory(second));
    } else {
      EXPECT_EQ(readText(first), "new first");
      EXPECT_EQ(readText(second), "new second");
    }
    EXPECT_EQ(temporariesIn(folder()), std::vector<std::string>{});
    EXPECT_EQ(entriesIn(folder()), c.firstExisted || !c.secondFails ? 2u : 1u);
  }
}

}  // namespace
