// The benchmarks' text (see bench_text.h).
#include "bench/support/bench_text.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "support/english_text.h"

namespace benchtext {

// Picks the text to time: a file named as argument, else the one in HUFF_CORPUS, else generated
// text. The choice is reported on stderr and in the benchmark context, and failure gives nullopt
// after a message. Separately, holdText keeps a text that text() then returns by reference, empty
// until it is set.
static std::optional<Bytes> readNamed(const std::string& name, const std::string& how,
                                                          const char* program) {
  std::ifstream in(name, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The iterators read the stream buffer directly and set no flags on in, so the emptiness test is
  // needed beside the open check.
  if (!in || bytes.empty()) {
    std::fprintf(stderr, "%s: %s (%s) is empty or unreadable\n", program, name.c_str(), how.c_str());
    return std::nullopt;
  }
  const std::string what = name + " (" + how + ", " + std::to_string(bytes.size()) + " bytes)";
  std::fprintf(stderr, "%s: timing %s\n", program, what.c_str());
  benchmark::AddCustomContext("text", what);
  return bytes;
}

std::optional<Bytes> chosenText(int argc, char** argv, std::size_t generatedBytes, const char* program) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: %s [benchmark flags] [TEXT]\n", program);
    return std::nullopt;
  }
  // Counts on benchmark flags having been removed from argv already.
  if (argc == 2) return readNamed(argv[1], "named on the command line", program);
  const char* corpus = std::getenv("HUFF_CORPUS");
  if (corpus != nullptr && *corpus != '\0') return readNamed(corpus, "HUFF_CORPUS", program);
  const std::string what =
      std::to_string(generatedBytes) + " bytes of generated English-like text (seed 1)";
  std::fprintf(stderr, "%s: HUFF_CORPUS is unset, so timing %s; set HUFF_CORPUS to a text file to time it\n",
               program, what.c_str());
  benchmark::AddCustomContext("text", what);
  // The usual size is copied from the cached text; others are generated afresh.
  return generatedBytes == GENERATED_BYTES ? generatedText() : testtext::englishLikeText(generatedBytes, 1);
}

// Built on first use, whatever the order of static initialisation.
static Bytes& heldText() {
  static Bytes held;
  return held;
}

void holdText(Bytes bytes) { heldText() = std::move(bytes); }

const Bytes& text() { return heldText(); }

const Bytes& generatedText() {
  static const Bytes generated = testtext::englishLikeText(GENERATED_BYTES, 1);
  return generated;
}

}  // namespace benchtext
