// A folder for runs as the user nobody, beside a test's scratch folder.  The
// scratch folder, and the build folder with the programs, may sit where other
// users cannot enter (a private clone, a root's home), so the runs get a folder
// of their own under /tmp, which nobody can enter but not write into, with
// copies of the programs in it.
#pragma once

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "cli/cli_fixture.h"
#include "support/scratch.h"

class NobodyFolder {
 public:
  NobodyFolder() {
    if (geteuid() != 0) {
      unavailable_ = "needs root, to run programs as nobody";
      return;
    }
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) {
      unavailable_ = "no user nobody";
      return;
    }
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) {
      unavailable_ = "needs setpriv, to run programs as nobody";
      return;
    }
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
    if (!folder_.made() || chmod(folder_.folder().c_str(), 0755) != 0) {
      unavailable_ = "no folder under /tmp";
      return;
    }
    unavailable_ = copyProgramsForOtherUsers(path("bin"), {"huff", "huffz"});
  }

  // Why runs as nobody cannot be made here, or empty.
  const std::string& unavailable() const { return unavailable_; }
  const std::string& folder() const { return folder_.folder(); }
  std::string path(const std::string& name) const { return folder_.path(name); }
  // The copy of a program, which nobody may run.
  std::string program(const std::string& name) const { return folder_.path("bin/" + name); }
  // A folder inside that nobody owns and may write into.
  std::string ownedFolder(const std::string& name) const {
    const std::string made = path(name);
    mkdir(made.c_str(), 0755);
    if (chown(made.c_str(), uid, gid) != 0) return "";
    return made;
  }
  // A shell command that runs command as nobody, in the folder.
  std::string asNobody(const std::string& command) const {
    return "setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(gid) + " --clear-groups sh -c " +
           shellQuote("cd " + shellQuote(folder()) + " && " + command);
  }

  uid_t uid = 0;
  gid_t gid = 0;

 private:
  std::string unavailable_;
  testsupport::ScratchFolder folder_{"huff-nobody"};
};
