// The text that a benchmark program times, chosen the same way in every one of
// them: the file named on its command line, else the file that the
// environment variable HUFF_CORPUS names (any text; the figures in
// docs/performance.md were taken on the Brown corpus, 10 MB of English), else
// the tests' generated English-like text from seed 1.  Which one it is goes to
// standard error and into the benchmark's context ("text"), so that no figure
// is taken for one on another text.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace benchtext {

using Bytes = std::vector<std::uint8_t>;

// About the size of the Brown corpus.
inline constexpr std::size_t GENERATED_BYTES = 10'000'000;

// argc and argv after benchmark::Initialize; generatedBytes is the size of the
// generated text.  Nothing when the text named cannot be read or the command
// line is wrong (the reason is on standard error).
std::optional<Bytes> chosenText(int argc, char** argv, std::size_t generatedBytes, const char* program);

// A program whose benchmarks stand in several files holds its chosen text
// here, once, before they run.
void holdText(Bytes bytes);
const Bytes& text();

// GENERATED_BYTES of the generated English-like text, seed 1, whatever text was
// chosen: a second text beside the chosen one.
const Bytes& generatedText();

inline void setBytes(benchmark::State& state, std::size_t bytesPerIteration) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytesPerIteration));
}

}  // namespace benchtext
