// The files of one huffz job: the input opened and looked at, the output
// written complete or not at all, and standard input kept in a file of its own
// when it must be read twice.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "files/atomicfile.h"
#include "programs/huffz/report.h"

namespace huff {

inline constexpr char HZ_SUFFIX[] = ".hz";

// The length of the suffix that marks name as packed: the suffix of -S, or
// .hz, whichever it ends in (the longer when both); 0 for none.  A name that
// is the suffix alone, or a folder and the suffix, has none.
std::size_t packedSuffixLength(const HuffzOptions& options, const std::string& name);

// Whether the run reads a named input whatever it is (a symbolic link, a
// device, a FIFO): it writes no file beside it (-c, -t, -l, --train), or -f.
bool readsAnyInput(const HuffzOptions& options);

// Whether a job shows its progress line: not under -q or --no-progress.
bool showsProgress(const HuffzOptions& options);

// The words of an input that is ignored for what it is.
inline constexpr char SYMBOLIC_LINK_IGNORED[] = "is a symbolic link, ignored; use -c or -f to read it all the same";
inline constexpr char NOT_REGULAR_IGNORED[] = "not a regular file, ignored; use -c or -f to read it all the same";
inline constexpr char DIRECTORY_IGNORED[] = "is a directory, ignored";

// Where a file of a job is: the folder that holds it, held open, and its name
// there.  Every step on the file (its opening, the output beside it, its
// removal) is relative to that folder, so a folder of its path renamed, or
// swapped for a symbolic link, after it was opened does not take the job
// anywhere else.
struct FilePlace {
  int folder = -1;   // borrowed from whoever holds it open; -1 for standard input
  std::string base;  // the name in the folder
  std::string name;  // as it was given or found, for messages; "-" for standard input
};

// The place of another name in the same folder (an output beside its input).
FilePlace besidePlace(const FilePlace& place, const std::string& base);

// A folder held open for the places in it.
class HeldFolder {
 public:
  HeldFolder() = default;
  explicit HeldFolder(int fd) : fd_(fd) {}
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  ~HeldFolder();
  // Holds fd in place of the folder held before.
  void hold(int fd);
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Opens the folder of a name the user gave, following each component as it
// was typed, and gives the name's place in it: false (reported) when the
// folder does not open, or when the name ends in a '/'.  Readable where the
// folder may be read, so that a durable output in it can be synced.
bool placeOfName(HuffzRun* run, const std::string& name, HeldFolder* folder, FilePlace* place);

struct InputFile {
  FilePlace place;
  std::string name;  // place.name
  std::FILE* file = nullptr;
  struct stat status {};  // of what is read
  struct stat named {};   // of what the name was when it was opened: a symbolic link followed, or the file
  bool regular = false;
  ~InputFile();  // closes the file unless it is standard input
};

// Opens the file of place (standard input for "-"); a file that does not
// open is an error, a folder is ignored with a warning, and so is a named
// input that is a symbolic link or not a regular file (a device, a FIFO)
// unless anyKind (readsAnyInput): it is looked at before anything of it is
// read, and a link put in its place meanwhile is not followed.  Each gives
// false.
bool openInput(HuffzRun* run, const FilePlace& place, InputFile* input, bool anyKind = true);

// The bytes of a regular input from where it stands to its end (standard
// input may stand anywhere in its file); nullopt for anything else.
std::optional<std::uint64_t> inputBytesLeft(const InputFile& input);

struct FileOutput {
  AtomicOutputGuard atomic;  // abandons an output that was not finished
  std::FILE* file = nullptr;
  ~FileOutput();
};

// Refuses (reported, false) an output name that exists, unless -f, or that is
// the input itself; then creates the temporary it is written under.  Called
// before anything of the input is read.  A new file takes the name: an
// existing one, a symbolic link or a file with other hard links, is replaced
// itself, never written through.
bool beginOutput(HuffzRun* run, const InputFile& input, const FilePlace& place, FileOutput* output);
// Gives the output the input's owner and group where the process may set
// them, its permissions without set-user-ID and set-group-ID, and its times (a
// named input); closes it and renames it into place: without -f only if the
// name is still free (a run that took it meanwhile wins), and with --rm
// durably, before the input goes.  A failure is reported and gives false.
bool commitOutput(HuffzRun* run, const InputFile& input, FileOutput* output);

// --rm: removes a named input once its output is in place, and only while
// its name still stands for what was opened (the same file, or the same
// symbolic link); a name that was given to another file meanwhile is kept,
// with a warning.
void removeInput(HuffzRun* run, const InputFile& input);

inline constexpr char REPLACED_NOT_REMOVED[] = "not removed: it is no longer the file that was read";

}  // namespace huff
