// The inputs of a run, as gzip finds them: each name given, the packed file
// NAME.hz for a NAME to expand that does not exist, and with -r every file
// below a folder, in the order of their names.
//
// A folder is walked one level at a time: its names are read and sorted
// before any of its files is worked on, so the outputs a job makes in it are
// never met as inputs.  Each folder of a walk is opened once, from the
// descriptor of the folder it is in and without following a symbolic link,
// and each job works in that descriptor: a folder renamed, or swapped for a
// link to another, while the walk is under way cannot take it out of the
// tree it started in.  So symbolic links found inside are never followed
// into folders, and a walk cannot go round a loop; one to a file is an input
// as a symbolic link named on the command line is.  A name given on the
// command line is followed as it was typed.
#pragma once

#include <functional>
#include <string>

#include "programs/huffz/jobfiles.h"
#include "programs/huffz/report.h"

namespace huff {

// Calls job with the name of each input that name stands for: "-" and files
// as they are, and folders under -r walked.  Compressing takes every regular
// file below a folder but those with the packed suffix, and the other modes
// those alone (--train takes every one).  A name that does not exist, or a
// folder that cannot be read, is an error; a folder without -r, and a
// symbolic link or a special file found in a walk, are ignored with a
// warning.  A file whose suffix keeps it out of the walk is said under -v.
void forEachInput(HuffzRun* run, const std::string& name, const std::function<void(const FilePlace&)>& job);

}  // namespace huff
