// The text that huff_bench times, shared by its files: HUFF_CORPUS or a file
// named on the command line, else the tests' generated English-like text.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace benchtext {

using Bytes = std::vector<std::uint8_t>;

// TEXT on the command line, then $HUFF_CORPUS, then the corpus the build was
// configured with; with none, GENERATED_BYTES of generated text, said on
// standard error.  The text is named in the benchmark context ("text").
// False, said on standard error, when a text that was named cannot be read.
bool load(int argc, char** argv);

const Bytes& text();

// The tests' generated English-like text of the corpus's size, seed 1,
// whatever text was loaded: the second text the frame benchmarks time.
const Bytes& generatedText();

inline void setBytes(benchmark::State& state, std::size_t bytesPerIteration) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytesPerIteration));
}

}  // namespace benchtext
