// The text that a benchmark program times, chosen the same way in every one of
// them: the file named on its command line, else the file that the
// environment variable HUFF_CORPUS names (any text; the figures in
// docs/performance.md were taken on the Brown corpus, 10 MB of English), else
// the tests' generated English-like text from seed 1.  Which one it is goes to
// standard error and into the benchmark's context ("text"), so that no figure
// is taken for one on another text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace benchtext {

// argc and argv after benchmark::Initialize; generatedBytes is the size of the
// generated text.  Nothing when the text named cannot be read or the command
// line is wrong (the reason is on standard error).
std::optional<std::vector<std::uint8_t>> chosenText(int argc, char** argv, std::size_t generatedBytes,
                                                    const char* program);

}  // namespace benchtext
