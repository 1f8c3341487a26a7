// The jobs of huffz, one input at a time; each reports its own failures and
// leaves its status in the run.
#pragma once

#include <string>

#include "programs/huffz/report.h"

void compressFile(HuffzRun* run, const std::string& name);
void expandFile(HuffzRun* run, const std::string& name);  // -d, and -t
void listFiles(HuffzRun* run);                            // -l, over all the names
