// Another project using the installed library face: a tree fitted to a text,
// the same bytes and tree file as the installed huff writes, the .hz file of
// the installed huffz, and the errors.
//
//   consumer HUFF FOLDER    HUFF: the installed program; FOLDER: a scratch folder
#include <huff/huff.h>

#include <stdio.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

static int failures = 0;

// A failed check is printed and counted but does not stop the run, so one run shows every
// mismatch; main turns the count into its exit status.
static void check(bool ok, const char* what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what);
    ++failures;
  }
}

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// so comparing it with packed bytes fails the check without an error of its own.
static std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns the message so that a check can compare it word for word. A call that throws nothing
// gives "no error", which matches none of the expected messages; exceptions of other types pass
// through.
template <class Call>
static std::string errorOf(Call call) {
  try {
    call();
  } catch (const huff::Error& error) {
    return error.what();
  }
  return "no error";
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string huffProgram = argv[1];
  const std::string folder = argv[2];

  std::string text;
  for (int line = 0; line < 200; ++line) {
    text += "GET /item/" + std::to_string(line * 37 % 101) + " HTTP/1.1\r\nHost: example.org\r\n";
    text += line % 3 == 0 ? "Accept: text/html\r\n\r\n" : "Accept-Encoding: gzip\r\n\r\n";
  }
  const huff::Tree tree = huff::Tree::fromText(text);
  const Bytes packed = huff::encode(text, tree);
  check(huff::decode(packed, tree) == Bytes(text.begin(), text.end()), "round trip with a fitted tree");
  // Multiplying before dividing keeps the integer bound close to 70 percent of the text; 7 / 10 on
  // its own would be 0.
  check(packed.size() < text.size() * 7 / 10, "a fitted tree packs headers well");

  const std::string textName = folder + "/headers.txt";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before huff opens it.
  std::ofstream(textName, std::ios::binary) << text;
  // Single quotes let the paths contain spaces; the paths themselves must not contain a single
  // quote.
  const std::string command = "'" + huffProgram + "' '" + textName + "' '" + folder + "/headers.huf' '" + folder +
                              "/headers.tree' g >/dev/null";
  check(std::system(command.c_str()) == 0, "huff runs");
  check(readFile(folder + "/headers.huf") == std::string(packed.begin(), packed.end()), "the bytes huff writes");
  tree.save(folder + "/api.tree");
  check(readFile(folder + "/api.tree") == readFile(folder + "/headers.tree"), "Tree::save is mode g's file");
  // Every request starts with "GET", so 'G' is sure to have a code in the fitted tree.
  check(huff::Tree::load(folder + "/headers.tree").code('G') == tree.code('G'), "Tree::load reads it back");

  // The .hz file that the installed huffz writes, in one call.
  const std::string huffzProgram = huffProgram.substr(0, huffProgram.rfind('/') + 1) + "huffz";
  const std::string huffzCommand = "'" + huffzProgram + "' -c '" + textName + "' > '" + folder + "/headers.hz'";
  check(std::system(huffzCommand.c_str()) == 0, "huffz runs");
  const Bytes hzPacked = huff::hz::compress(text);
  check(readFile(folder + "/headers.hz") == std::string(hzPacked.begin(), hzPacked.end()), "the bytes huffz writes");
  check(huff::hz::decompressString(hzPacked) == text, "the .hz file expands");
  // And on descriptors, as huffz itself packs and expands: level 1 is huffz -1's file.
  const std::string fastName = folder + "/headers-1.hz";
  const std::string fastCommand = "'" + huffzProgram + "' -1 -c '" + textName + "' > '" + fastName + "'";
  check(std::system(fastCommand.c_str()) == 0, "huffz -1 runs");
  {
    FILE* in = std::fopen(textName.c_str(), "rb");
    FILE* out = std::fopen((folder + "/descriptors.hz").c_str(), "wb");
    huff::hz::Compressor compressor({.level = 1});
    // The null tests come first, so fileno is reached only with both files open. Nothing has gone
    // through the FILE buffers, so the descriptors still stand at the start of their files.
    check(in != nullptr && out != nullptr && compressor.compress(fileno(in), fileno(out)).text == text.size(),
          "a Compressor packs a descriptor");
    std::fclose(in);
    std::fclose(out);
  }
  check(readFile(folder + "/descriptors.hz") == readFile(fastName), "the bytes huffz -1 writes");

  // Braces make this a vector of one byte with the value 5, not of five bytes, so it is one byte
  // short of the minimum.
  check(errorOf([&] { huff::decode(Bytes{5}, tree); }) == "the packed data is shorter than 2 bytes",
        "short packed data is refused");
  // The end of the message is the system's error text. This program never calls setlocale, so it
  // stays in the English of the C locale.
  check(errorOf([&] { huff::Tree::load(folder + "/missing.tree"); }) ==
            "Read tree FAILED: No such file or directory",
        "a missing tree file is refused");
  check(errorOf([&] { huff::encodeFile(textName, textName, tree); }) ==
            "same file " + textName + ": the text file and the packed file must be different files",
        "the same file twice is refused");
  if (failures != 0) return 1;
  std::puts("consumer ok");
  return 0;
}
