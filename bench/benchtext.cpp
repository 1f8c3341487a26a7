// The timed text (see benchtext.h).
#include "benchtext.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/english_text.h"

namespace benchtext {

namespace {

constexpr std::size_t GENERATED_BYTES = 10'000'000;  // about the size of the Brown corpus

Bytes timedText;

bool readText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  timedText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in || timedText.empty()) {
    std::fprintf(stderr, "huff_bench: %s is empty or unreadable\n", name.c_str());
    return false;
  }
  benchmark::AddCustomContext("text", name + " (" + std::to_string(timedText.size()) + " bytes)");
  return true;
}

void useGeneratedText(const std::string& why) {
  timedText = generatedText();
  const std::string what = "generated English-like text, seed 1 (" + std::to_string(GENERATED_BYTES) + " bytes)";
  std::fprintf(stderr, "huff_bench: %s; timing %s\n", why.c_str(), what.c_str());
  benchmark::AddCustomContext("text", what);
}

}  // namespace

// A text named on the command line or in the environment must be there; the
// configured corpus may have gone since the build, and then the generated
// text stands in.
bool load(int argc, char** argv) {
  if (argc == 2) return readText(argv[1]);
  const char* fromEnvironment = std::getenv("HUFF_CORPUS");
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') return readText(fromEnvironment);
  const std::string configured = HUFF_CORPUS;
  if (configured.empty()) {
    useGeneratedText("no corpus configured (HUFF_CORPUS)");
  } else if (!std::filesystem::exists(configured)) {
    useGeneratedText("the corpus " + configured + " is missing");
  } else {
    return readText(configured);
  }
  return true;
}

const Bytes& text() { return timedText; }

const Bytes& generatedText() {
  static const Bytes generated = testtext::englishLikeText(GENERATED_BYTES);
  return generated;
}

}  // namespace benchtext
